// The table's sounds and its music, from the asset pack, with mute and volume. Browsers let a
// page sound only after the player has touched it, so the music waits for the first gesture.

import { SoundSettings } from "./storage";

const EFFECTS = ["draw", "play", "shuffle", "victory"] as const;

export class Audio {
  private readonly effects = new Map<string, HTMLAudioElement>();
  private music: HTMLAudioElement | null = null;
  private unlocked = false;
  private wanted = false;

  constructor(private settings: SoundSettings) {}

  private effect(name: string): HTMLAudioElement | null {
    if (!(EFFECTS as readonly string[]).includes(name)) return null;
    let a = this.effects.get(name);
    if (!a) {
      a = new window.Audio(`/assets/audio/${name}.wav`);
      a.preload = "auto";
      this.effects.set(name, a);
    }
    return a;
  }

  /** The first click or key: from now on sounds may play. */
  unlock(): void {
    if (this.unlocked) return;
    this.unlocked = true;
    this.apply();
  }

  play(name: string): void {
    if (!this.unlocked || this.settings.muted || this.settings.volume <= 0) return;
    const a = this.effect(name);
    if (!a) return;
    const shot = a.cloneNode(true) as HTMLAudioElement;
    shot.volume = this.settings.volume;
    shot.play().catch(() => undefined);
  }

  /** Music plays while a table is up and the settings want it. */
  setTableUp(up: boolean): void {
    this.wanted = up;
    this.apply();
  }

  update(settings: SoundSettings): void {
    this.settings = settings;
    this.apply();
  }

  private apply(): void {
    const on = this.wanted && this.unlocked && this.settings.music && !this.settings.muted;
    if (on && !this.music) {
      this.music = new window.Audio("/assets/audio/bgm.ogg");
      this.music.loop = true;
    }
    if (!this.music) return;
    this.music.volume = Math.max(0, Math.min(1, this.settings.volume * 0.6));
    if (on) this.music.play().catch(() => undefined);
    else this.music.pause();
  }
}
