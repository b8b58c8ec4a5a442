// The asset pack's pictures, loaded once each from the server; one that fails stays missing, and
// the table draws its fallback in its place. `loaded` runs whenever a picture arrives, so the
// table is redrawn then and only then.

import { CardKind, KIND_NAMES } from "./protocol";
import { Pictures } from "./table";

export class PictureStore implements Pictures {
  private readonly images = new Map<string, HTMLImageElement | null>();

  constructor(private readonly loaded: () => void) {}

  private get(url: string): HTMLImageElement | null {
    if (!this.images.has(url)) {
      this.images.set(url, null);
      const img = new Image();
      img.decoding = "async";
      img.onload = () => {
        if (img.naturalWidth > 0 && img.naturalHeight > 0) {
          this.images.set(url, img);
          this.loaded();
        }
      };
      img.src = url;
    }
    return this.images.get(url) ?? null;
  }

  card(kind: string): HTMLImageElement | null {
    const name = KIND_NAMES[kind as CardKind];
    return name ? this.get(`/assets/cards/${encodeURIComponent(name)}.png`) : null;
  }

  enlarged(kind: string): HTMLImageElement | null {
    const name = KIND_NAMES[kind as CardKind];
    return name ? this.get(`/assets/cards/${encodeURIComponent(name + "1")}.png`) : null;
  }

  back(): HTMLImageElement | null {
    return this.get("/assets/ui/card_back.png");
  }

  background(): HTMLImageElement | null {
    return this.get("/assets/ui/background.png");
  }

  deck(): HTMLImageElement | null {
    return this.get("/assets/ui/deck_stack.png");
  }
}
