// What the page keeps in the browser: the seat it plays (match code and token, so that a reload
// resumes it, and whether its opponent is the server's computer, which a resumed snapshot does
// not say) and the sound settings. Nothing of the other seat and nothing of the match itself.

const SEAT_KEY = "kestrava.seat";
const SETTINGS_KEY = "kestrava.settings";

export interface KeptSeat {
  code: string;
  token: string;
  computer: boolean;
}
export interface SoundSettings {
  muted: boolean;
  volume: number;
  music: boolean;
}

export const DEFAULT_SETTINGS: SoundSettings = { muted: false, volume: 0.7, music: true };

function read(store: Storage | null, key: string): unknown {
  try {
    const text = store?.getItem(key);
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

function write(store: Storage | null, key: string, value: unknown): void {
  try {
    if (value === null) store?.removeItem(key);
    else store?.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or refused (a private window): the page plays on without keeping.
  }
}

function local(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const CODE = /^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{8}$/;
const TOKEN = /^[0-9a-f]{64}$/;

/** A kept seat as it was written, or null for anything else found under its key. */
export function parseSeat(v: unknown): KeptSeat | null {
  if (typeof v !== "object" || v === null) return null;
  const o = v as Record<string, unknown>;
  const code = o["code"];
  const token = o["token"];
  if (typeof code !== "string" || typeof token !== "string" || !CODE.test(code) || !TOKEN.test(token)) return null;
  // A seat kept before the flag existed is taken as one against a person.
  return { code, token, computer: o["computer"] === true };
}

export function parseSettings(v: unknown): SoundSettings {
  const s = { ...DEFAULT_SETTINGS };
  if (typeof v !== "object" || v === null) return s;
  const o = v as Record<string, unknown>;
  if (typeof o["muted"] === "boolean") s.muted = o["muted"];
  if (typeof o["music"] === "boolean") s.music = o["music"];
  if (typeof o["volume"] === "number" && Number.isFinite(o["volume"])) s.volume = Math.max(0, Math.min(1, o["volume"]));
  return s;
}

export const keptSeat = (): KeptSeat | null => parseSeat(read(local(), SEAT_KEY));

/** Keeps (or, with a null token, forgets) the seat this page plays, and whether the server's
 * computer plays the other seat. */
export function keepSeat(code: string, token: string | null, computer = false): void {
  if (token === null) {
    const kept = keptSeat();
    if (!kept || kept.code === code) write(local(), SEAT_KEY, null);
    return;
  }
  write(local(), SEAT_KEY, { code, token, computer });
}

export const loadSettings = (): SoundSettings => parseSettings(read(local(), SETTINGS_KEY));
export const saveSettings = (s: SoundSettings): void => write(local(), SETTINGS_KEY, s);

/** A match code as typed or found in a link: upper case, blanks dropped; null if it cannot be one. */
export function normaliseCode(text: string): string | null {
  const code = text.replace(/[\s-]/g, "").toUpperCase();
  return CODE.test(code) ? code : null;
}
