/*
 * Runs a Python HTTPS server as a child process and hands tests an updater configuration that
 * reaches it. Test and server share files in a temporary folder: answers go out through
 * routes.json, and received requests come back through requests.log. The routes file is written
 * before the process starts, and the constructor returns only after the server has reported its
 * port, which the addresses and redirects are then built from. Certificates come from a single
 * TestPki shared by the servers of one test program.
 */
#pragma once
// A real HTTPS server on loopback for the update tests, with certificates from a test
// authority made with OpenSSL in this test run. The server answers for every host the updater
// knows (the certificate names them all); connections to those hosts are sent to it.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backend/updater/updater.h"
#include "support/test_support.h"
#include "test_paths.h"

namespace quillet::testing {

// This list feeds the certificate names, the redirects in config() and the entries in seam(). A
// host added to the updater has to be added here too, or its connections are not sent to the
// loopback server.
inline const char* const KNOWN_HOSTS[] = {"www.quillet.app",
                                          "quillet.app",
                                          "downloads.quillet.app",
                                          "github.com",
                                          "api.github.com",
                                          "objects.githubusercontent.com",
                                          "github-releases.githubusercontent.com"};

// The test authorities and server certificates, made once per test program.
struct TestPki {
  // ca belongs to the trusted chain. The rogue authority has no field, since tests need only its
  // server certificate, which ca does not vouch for.
  std::filesystem::path dir, ca, cert, key, rogue_cert, rogue_key;
  static const TestPki& get() {
    // A local static is initialised once even with several threads; if make() throws, the next
    // call tries again.
    static TestPki pki = make();
    return pki;
  }

 private:
  static void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run_process(argv);
    if (r.status != 0) throw std::runtime_error("openssl failed: " + r.err);
  }
  // An authority and a server certificate it signs for every known host.
  static void make_chain(const std::filesystem::path& dir, const std::string& name) {
    // Joins folder, chain name and suffix, so "trusted" and "-ca.key" give trusted-ca.key. The two
    // chains can therefore share one folder.
    auto p = [&](const char* file) { return (dir / (name + file)).string(); };
    // Creates the self-signed authority. -nodes leaves the key unencrypted, so no passphrase
    // prompt can stall the test run.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             p("-ca.key"), "-out", p("-ca.pem"), "-days", "2", "-subj", "/CN=" + name + " test authority"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", p("-server.key"),
             "-out", p("-server.csr"), "-subj", "/CN=" + name + " test server"});
    std::string san = "subjectAltName=";
    for (const char* host : KNOWN_HOSTS) san += std::string(san.back() == '=' ? "" : ",") + "DNS:" + host;
    // The extensions go in at signing through this file, as the request made above carries none.
    // TLS clients match the host against these names, and the subject set above is not a host
    // name.
    std::ofstream(p("-ext.cnf")) << san << "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n";
    openssl({"x509", "-req", "-in", p("-server.csr"), "-CA", p("-ca.pem"), "-CAkey", p("-ca.key"), "-CAcreateserial",
             "-out", p("-server.pem"), "-days", "2", "-extfile", p("-ext.cnf")});
  }
  static TestPki make() {
    TestPki pki;
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-pki-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer, and pattern
    // holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    pki.dir = pattern;
    make_chain(pki.dir, "trusted");
    make_chain(pki.dir, "rogue");
    pki.ca = pki.dir / "trusted-ca.pem";
    pki.cert = pki.dir / "trusted-server.pem";
    pki.key = pki.dir / "trusted-server.key";
    pki.rogue_cert = pki.dir / "rogue-server.pem";
    pki.rogue_key = pki.dir / "rogue-server.key";
    return pki;
  }
};

class UpdateServer {
 public:
  // With rogue set, the server presents a certificate that the authority in config() did not sign,
  // so a verifying client has to reject it.
  explicit UpdateServer(bool rogue = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-updates-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // An explicit empty object, because a default Json is null and would be written to the routes
    // file as such.
    routes_ = Json::object();
    write_routes();
    const auto& pki = TestPki::get();
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "python3", std::string(QUILLET_SOURCE_DIR) + "/tests/updater/https_server.py", "--cert",
        (rogue ? pki.rogue_cert : pki.cert).string(), "--key", (rogue ? pki.rogue_key : pki.key).string(), "--routes",
        (dir_ / "routes.json").string(), "--log", (dir_ / "requests.log").string()});
    auto line = server_->wait_for_line("listening", 30);
    if (!line) throw std::runtime_error("the test HTTPS server did not start: " + server_->err());
    // The port is the number after the first space: "listening 40123" gives 40123.
    port_ = std::stoi(line->substr(line->find(' ') + 1));
  }
  ~UpdateServer() {
    // The process is ended before its folder is removed, so it cannot write to the log during the
    // removal. The error_code overload keeps the destructor from throwing.
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::string base(const std::string& host) const { return "https://" + host + ":" + std::to_string(port_); }

  // The build's configuration, pointed at this server and trusting the test authority.
  updater::Config config() const {
    updater::Config c = updater::build_config();
    c.site = base("www.quillet.app");
    c.web_base = base("github.com");
    c.api_base = base("api.github.com");
    // Drops whatever build_config() took from the environment, so only this server's entries
    // remain.
    c.redirects.clear();
    // On port 40123 an entry reads github.com:40123:127.0.0.1. The addresses above already carry
    // the server's port, so no target port is needed.
    for (const char* host : KNOWN_HOSTS)
      c.redirects.push_back(std::string(host) + ":" + std::to_string(port_) + ":127.0.0.1");
    c.extra_ca_file = TestPki::get().ca.string();
    // Only the path is set and nothing is created here. It lies inside dir_, so downloads go away
    // with the server.
    c.download_dir = dir_ / "cache" / "Quillet-update";
    return c;
  }
  // The test seam's values for a program that uses the build's addresses (port 443).
  std::vector<std::string> seam() const {
    std::string resolve;
    for (const char* host : KNOWN_HOSTS)
      resolve += std::string(resolve.empty() ? "" : ",") + host + ":443:127.0.0.1:" + std::to_string(port_);
    return {"QUILLET_UPDATE_RESOLVE=" + resolve, "QUILLET_UPDATE_CA=" + TestPki::get().ca.string()};
  }

  // A second call for the same path replaces the earlier answer, and the whole table is written
  // out again.
  void route(const std::string& path, Json answer) {
    routes_[path] = std::move(answer);
    write_routes();
  }
  void answer(const std::string& path, const std::string& body, int status = 200) {
    route(path, Json{{"status", status}, {"body", body}});
  }
  void answer_json(const std::string& path, const Json& body) { answer(path, body.dump()); }
  // Forgets the answers only; requests already logged are still returned by requests().
  void clear() {
    routes_ = Json::object();
    write_routes();
  }

  // The requests received so far, one JSON object each.
  std::vector<Json> requests() const {
    // The log is read from the start on each call, so the result covers the server's whole life.
    // If there is no log yet, the list is empty.
    std::vector<Json> out;
    std::ifstream in(dir_ / "requests.log");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r["path"]);
    return out;
  }

 private:
  void write_routes() {
    // Written under another name and then renamed within the same folder, which replaces the file
    // in one step: the server sees the old table or the new one, not half of one.
    std::ofstream(dir_ / "routes.tmp") << routes_.dump();
    std::filesystem::rename(dir_ / "routes.tmp", dir_ / "routes.json");
  }
  std::filesystem::path dir_;
  Json routes_;
  std::unique_ptr<ChildProcess> server_;
  int port_ = 0;
};

}  // namespace quillet::testing
