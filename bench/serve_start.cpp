// Browser mode's start as the pages make it: starts `QUILLET serve` on a free loopback port,
// waits for the address it prints, then asks over HTTP what the pages ask before Today shows
// (get_version, check_missed_sessions, then Today's five calls), with the headers a browser
// sends. Prints the server's resident memory after that sequence, then stops the server and
// waits for it. Timed as a whole process by pair_timer; links only the C library.
//
// The server's start-up backup runs beside the sequence on a thread of its own (at nice 10,
// the one such thread) and may still be exporting when the sequence ends; the reading at that
// moment depends on how far it got. With --settled the reading waits for that thread to end, so
// it is what the server keeps once its start-up work is done, and the peak (VmHWM) of the
// whole start is printed beside it.
//
//   serve_start [--settled] QUILLET   (APPDATA and the rest of the environment pass to the server)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("bind");
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// One POST /api/OPERATION with an empty argument list; answers the status line's code.
int call(int port, const std::string& token, const char* operation, std::size_t* body_bytes) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("connect");
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const std::string request = std::string("POST /api/") + operation + " HTTP/1.1\r\nHost: " + host +
                              "\r\nX-Quillet-Token: " + token +
                              "\r\nContent-Type: application/json\r\nAccept: */*\r\n"
                              "Accept-Encoding: gzip, deflate, br\r\nOrigin: http://" +
                              host + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]";
  if (write(s, request.data(), request.size()) != static_cast<ssize_t>(request.size())) die("write");
  std::string answer;
  char buf[65536];
  for (ssize_t n; (n = read(s, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  close(s);
  *body_bytes += answer.size();
  return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// A field of /proc/PID/status in KiB ("VmRSS:", "VmHWM:").
long status_kib(pid_t pid, const char* field) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kib = std::atol(line + n);
  std::fclose(f);
  return kib;
}

double mib(long kib) { return static_cast<double>(kib) / 1024; }

// Whether a thread of the process runs at nice 10 (the start-up backup's).
bool backup_running(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((tasks + "/" + e->d_name + "/stat").c_str(), "r");
    if (!f) continue;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // After the name's closing parenthesis: state, then fields 4 to 19; nice is field 19.
    const char* p = std::strrchr(text, ')');
    for (int field = 2; p && field < 19; ++field) p = std::strchr(p + 1, ' ');
    if (p && std::atoi(p + 1) == 10) found = true;
  }
  closedir(dir);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const bool settled = argc == 3 && std::strcmp(argv[1], "--settled") == 0;
  if (argc != 2 && !settled) {
    std::fprintf(stderr, "usage: %s [--settled] QUILLET\n", argv[0]);
    return 2;
  }
  const char* quillet = argv[argc - 1];
  const int port = free_port();
  int out[2];
  if (pipe(out) != 0) die("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const std::string port_text = std::to_string(port);
    execl(quillet, quillet, "serve", "--port", port_text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string printed, token;
  char buf[4096];
  while (token.empty()) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) die("the server printed no address");
    printed.append(buf, static_cast<std::size_t>(n));
    const auto at = printed.find("#token=");
    const auto end = at == std::string::npos ? at : printed.find('\n', at);
    if (end != std::string::npos) token = printed.substr(at + 7, end - at - 7);
  }
  const char* sequence[] = {"get_version", "check_missed_sessions", "get_today_sessions", "get_stats",
                            "get_topics",  "get_settings",          "get_special_dates"};
  std::size_t bytes = 0;
  for (const char* op : sequence) {
    if (const int status = call(port, token, op, &bytes); status != 200) {
      std::fprintf(stderr, "%s answered %d\n", op, status);
      kill(pid, SIGTERM);
      return 1;
    }
  }
  std::printf("answers %zu bytes, server resident %.1f MiB", bytes, mib(status_kib(pid, "VmRSS:")));
  if (settled) {
    timespec begun{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &begun);
    bool waited_out = false;
    while (backup_running(pid) && !waited_out) {
      usleep(10000);
      clock_gettime(CLOCK_MONOTONIC, &now);
      waited_out = now.tv_sec - begun.tv_sec > 60;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double waited =
        static_cast<double>(now.tv_sec - begun.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec - begun.tv_nsec);
    std::printf(waited_out ? "; the start-up backup still ran after 60 s"
                           : "; %.2f s later, the start-up backup done: %.1f MiB",
                waited, mib(status_kib(pid, "VmRSS:")));
    std::printf(" (peak %.1f MiB)", mib(status_kib(pid, "VmHWM:")));
  }
  std::printf("\n");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return 0;
}
