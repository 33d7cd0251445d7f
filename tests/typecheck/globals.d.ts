// Globals the pages' scripts share with the window and with each other.

interface QuilletBridge {
  /** Runs an operation of the backend; resolves with its answer, rejects with its failure. */
  call(name: string, ...args: unknown[]): Promise<any>;
}

interface QuilletTheme {
  choice(): string;
  set(choice: string): void;
  CHOICES: string[];
}

interface Window {
  /** Present in the desktop window only: the bridge to the backend. */
  quillet?: QuilletBridge | null;
  /** Set by theme.js before the modules run. */
  quilletTheme: QuilletTheme;
  /** Set only by a script the self-test tries to inject; the page's policy must stop it. */
  __quillet_probe_ran?: unknown;
}
