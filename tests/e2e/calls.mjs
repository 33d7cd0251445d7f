// Calling the backend from a test the way browser mode does, and the local calendar day.

// One operation through POST /api/<name>; a failure of the call is thrown.
export async function callApi(server, name, ...args) {
  const response = await fetch(`${server.origin}/api/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillet-Token': server.token },
    body: JSON.stringify(args),
  });
  const body = await response.json();
  if (!response.ok) throw new Error(`${name}: ${body.error ?? response.status}`);
  return body;
}

// The local date `offset` days from today, as the pages and the backend take it.
export function localDay(offset = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
