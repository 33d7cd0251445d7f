// Saving a text the page made as a file: an anchor with a Blob address and `download`. The
// browser saves it its own way; the desktop window hands the download to its save dialog.

export function save_text_file(name, text, type = 'text/plain') {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
