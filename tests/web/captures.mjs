// Looking at captures of the page as a player would: where the game's canvas points fall on the
// screen, and what a rectangle of a capture shows (its colours, its brightness, the gold of a
// coin or a chosen frame, how much of it changed between two captures).

/// The game's picture on the page: a 1280x720 canvas (origin at its centre, y up) fitted into the
/// page's canvas element with its aspect kept, bands left over on two sides.
export class View {
  constructor({ left, top, width, height }) {
    this.rect = { left, top, width, height };
    this.scale = Math.min(width / 1280, height / 720);
    this.left = left + (width - 1280 * this.scale) / 2;
    this.top = top + (height - 720 * this.scale) / 2;
  }

  static async of(page) {
    const rect = await page.evaluate(() => {
      const canvas = document.querySelector('canvas');
      if (canvas === null) return null;
      const r = canvas.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    if (rect === null || rect.width === 0 || rect.height === 0) throw new Error('the page shows no canvas');
    return new View(rect);
  }

  /// CSS pixels of canvas point (x, y).
  toCss(x, y) {
    return [this.left + (640 + x) * this.scale, this.top + (360 - y) * this.scale];
  }

  /// CSS pixels of a place given as shares of the whole canvas element (0..1 across and down):
  /// for the mission's view, which fills the element while the menus keep their aspect.
  share(fx, fy) {
    return [this.rect.left + fx * this.rect.width, this.rect.top + fy * this.rect.height];
  }

  /// The CSS-pixel box [x0, y0, x1, y1) of a canvas rectangle given by two corners.
  box([xa, ya, xb, yb]) {
    const [x0, y0] = this.toCss(Math.min(xa, xb), Math.max(ya, yb));
    const [x1, y1] = this.toCss(Math.max(xa, xb), Math.min(ya, yb));
    return [Math.floor(x0), Math.floor(y0), Math.ceil(x1), Math.ceil(y1)];
  }
}

// The browser decodes its own captures: they are kept, decoded, in a blank page of a context of
// their own, and only the numbers come back.
const LAB_SCRIPT = `
window.images = new Map();
window.load = async (name, base64) => {
  const blob = await (await fetch('data:image/png;base64,' + base64)).blob();
  const bitmap = await createImageBitmap(blob);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.drawImage(bitmap, 0, 0);
  images.set(name, g.getImageData(0, 0, bitmap.width, bitmap.height));
};
window.each = (name, [x0, y0, x1, y1], visit) => {
  const { data, width, height } = images.get(name);
  x0 = Math.max(0, x0); y0 = Math.max(0, y0); x1 = Math.min(width, x1); y1 = Math.min(height, y1);
  let n = 0;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x, ++n) {
      const i = (y * width + x) * 4;
      visit(data[i], data[i + 1], data[i + 2], i);
    }
  }
  return n;
};
`;

export class Lab {
  static async open(browser) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.evaluate(LAB_SCRIPT);
    return new Lab(page);
  }

  constructor(page) {
    this.page = page;
  }

  /// Decodes a PNG capture and keeps it under `name`; returns the name.
  async load(png, name) {
    await this.page.evaluate(([n, b]) => window.load(n, b), [name, png.toString('base64')]);
    return name;
  }

  /// Forgets a decoded capture that is no longer looked at.
  async drop(name) {
    await this.page.evaluate((n) => window.images.delete(n), name);
  }

  /// { distinct, commonest }: how many colours the box shows and the share of the commonest.
  colours(name, box) {
    return this.page.evaluate(([n, b]) => {
      const counts = new Map();
      const total = window.each(n, b, (r, g, bl) => {
        const key = (r << 16) | (g << 8) | bl;
        counts.set(key, (counts.get(key) ?? 0) + 1);
      });
      return { distinct: counts.size, commonest: total ? Math.max(...counts.values()) / total : 1 };
    }, [name, box]);
  }

  /// Mean brightness (0..255) of the box.
  mean(name, box) {
    return this.page.evaluate(([n, b]) => {
      let sum = 0;
      const total = window.each(n, b, (r, g, bl) => { sum += r + g + bl; });
      return total ? sum / total / 3 : 0;
    }, [name, box]);
  }

  /// Share of the box's pixels in the gold of a coin or a chosen frame.
  golden(name, box) {
    return this.page.evaluate(([n, b]) => {
      let hits = 0;
      const total = window.each(n, b, (r, g, bl) => { hits += r > 180 && g > 120 && bl < 110 ? 1 : 0; });
      return total ? hits / total : 0;
    }, [name, box]);
  }

  /// Share of the box's pixels in the red of a play mark.
  red(name, box) {
    return this.page.evaluate(([n, b]) => {
      let hits = 0;
      const total = window.each(n, b, (r, g, bl) => { hits += r > 180 && g < 90 && bl < 90 ? 1 : 0; });
      return total ? hits / total : 0;
    }, [name, box]);
  }

  /// Share of the box's pixels that differ noticeably between captures `a` and `b`.
  difference(a, b, box) {
    return this.page.evaluate(([na, nb, bx]) => {
      const other = window.images.get(nb).data;
      let changed = 0;
      const total = window.each(na, bx, (r, g, bl, i) => {
        changed += Math.abs(r - other[i]) + Math.abs(g - other[i + 1]) + Math.abs(bl - other[i + 2]) > 60 ? 1 : 0;
      });
      return total ? changed / total : 0;
    }, [a, b, box]);
  }
}

// ---- The game's screens as the browser test recognises them ----

/// Places on the game's canvas, as the scene files lay them out: points to press, and boxes
/// given by two corners.
export const PLACES = {
  play: [0, 90],
  start: [0, -255],
  continue: [0, -140],
  whole: [-640, 360, 640, -360],
  cashCoin: [-595, 325, -575, 305],      // the menu's cash label's coin
  level01Frame: [-578, 233, -402, 227],  // the gold frame of the chosen level's tile
  briefingPanel: [-340, 160, 340, -160],
  view: [-640, 240, 260, -200],          // the world seen, left of the buttons and below the bars
  videoIcon: [-145, -203, -105, -227],   // the red play mark of the complete screen's video offer
};

/// Tests of a capture `shot` seen through `view`: true when it shows that screen. Those that name
/// an earlier capture look for the change from it that the press between them makes.
export const screens = {
  menu: async (lab, view, shot) => (await lab.golden(shot, view.box(PLACES.cashCoin))) > 0.3,
  levelSelection: async (lab, view, shot) => (await lab.golden(shot, view.box(PLACES.level01Frame))) > 0.3,
  // The mission's scene behind a lit panel, where level selection was.
  briefing: async (lab, view, shot, levels) =>
    (await lab.difference(levels, shot, view.box(PLACES.whole))) > 0.3 &&
    (await lab.mean(shot, view.box(PLACES.briefingPanel))) > 80,
  // The panel gone from over the world.
  mission: async (lab, view, shot, briefing) => (await lab.difference(briefing, shot, view.box(PLACES.view))) > 0.2,
  complete: async (lab, view, shot) => (await lab.red(shot, view.box(PLACES.videoIcon))) > 0.4,
  turned: async (lab, view, shot, before) => (await lab.difference(before, shot, view.box(PLACES.view))) > 0.1,
};

/// Why the capture looks like a blank or flat canvas rather than a drawn screen, or "" when it
/// does not.
export async function blankness(lab, view, shot) {
  const { distinct, commonest } = await lab.colours(shot, view.box(PLACES.whole));
  if (distinct < 64) return `it shows ${distinct} colours`;
  if (commonest >= 0.9) return `one colour covers ${(commonest * 100).toFixed(0)}% of it`;
  return '';
}
