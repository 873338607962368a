// Animated pictures drawn frame by frame on a canvas by the browser's own
// decoder (ImageDecoder), so that pausing holds the frame on screen. Where
// the browser has no ImageDecoder, the viewer lets an <img> of the file
// play instead (see viewer.mjs).

export const framesSupported = typeof globalThis.ImageDecoder === 'function';

// Browsers draw frames of 10 ms or less (and GIFs without a delay) for 100 ms.
const SHORTEST_MS = 10;
const STAND_IN_MS = 100;

function frameMs(frame) {
  const ms = (frame.duration ?? 0) / 1000;
  return ms > SHORTEST_MS ? ms : STAND_IN_MS;
}

export class FramePlayer {
  #decoder;
  #track;
  #ctl;
  #canvas;
  #ctx;
  #index = 0;
  #plays = 1;
  #gen = 0;
  #timer = 0;
  #wake = null;
  paused = true;
  ended = false;
  closed = false;
  onchange = null; // called when the player pauses, plays or ends by itself

  constructor(decoder, track, ctl, canvas) {
    this.#decoder = decoder;
    this.#track = track;
    this.#ctl = ctl;
    this.#canvas = canvas;
    this.#ctx = canvas.getContext('2d');
  }

  get canvas() {
    return this.#canvas;
  }

  // Opens `url` as `type` and draws its first frame; null when the file is
  // no animation (one frame) or the browser cannot decode it so.
  static async open(url, type, { signal } = {}) {
    if (!framesSupported || !(await ImageDecoder.isTypeSupported(type).catch(() => false))) return null;
    const ctl = new AbortController();
    const stop = () => ctl.abort();
    signal?.addEventListener('abort', stop, { once: true });
    let decoder = null;
    try {
      const reply = await fetch(url, { signal: ctl.signal });
      if (!reply.ok || !reply.body) throw new Error(`status ${reply.status}`);
      decoder = new ImageDecoder({ data: reply.body, type });
      await decoder.tracks.ready;
      const track = decoder.tracks.selectedTrack;
      if (!track?.animated) throw new Error('a still picture');
      // A GIF is called animated by its format; one frame makes it still.
      if (track.frameCount < 2) await decoder.completed;
      if (track.frameCount < 2) throw new Error('a still picture');
      const { image } = await decoder.decode({ frameIndex: 0 });
      const canvas = document.createElement('canvas');
      canvas.width = image.displayWidth;
      canvas.height = image.displayHeight;
      const player = new FramePlayer(decoder, track, ctl, canvas);
      player.#draw(image);
      player.#due = performance.now() + frameMs(image);
      image.close();
      return player;
    } catch {
      try { decoder?.close(); } catch {}
      ctl.abort();
      return null;
    } finally {
      signal?.removeEventListener('abort', stop);
    }
  }

  #due = 0;

  #draw(image) {
    this.#ctx.clearRect(0, 0, this.#canvas.width, this.#canvas.height);
    this.#ctx.drawImage(image, 0, 0, this.#canvas.width, this.#canvas.height);
  }

  play() {
    if (this.closed || !this.paused) return;
    if (this.ended) {
      this.ended = false;
      this.#index = -1;
      this.#plays = 1;
      this.#due = 0;
    }
    this.paused = false;
    this.#run(++this.#gen);
  }

  pause() {
    if (this.paused) return;
    this.paused = true;
    this.#gen++;
    this.#stopWaiting();
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    this.paused = true;
    this.#gen++;
    this.#stopWaiting();
    try { this.#decoder.close(); } catch {}
    this.#ctl.abort();
  }

  #stopWaiting() {
    clearTimeout(this.#timer);
    this.#wake?.();
    this.#wake = null;
  }

  #sleep(ms) {
    return new Promise((resolve) => {
      this.#wake = resolve;
      this.#timer = setTimeout(resolve, Math.max(0, ms));
    });
  }

  // The frame after the current one; past the last, the first again as
  // long as the file's repetition count allows, else null.
  async #nextFrame() {
    let next = this.#index + 1;
    for (let attempt = 0; attempt < 2; attempt++) {
      if (this.#decoder.complete && next >= this.#track.frameCount) {
        if (this.#plays > this.#track.repetitionCount) return null;
        this.#plays++;
        next = 0;
      }
      try {
        const { image } = await this.#decoder.decode({ frameIndex: next });
        this.#index = next;
        return image;
      } catch (e) {
        if (this.closed || e?.name !== 'RangeError') return null;
        // The frame count was not final when the index was chosen.
        await this.#decoder.completed.catch(() => {});
      }
    }
    return null;
  }

  async #run(gen) {
    while (gen === this.#gen) {
      const image = await this.#nextFrame();
      if (gen !== this.#gen) {
        image?.close();
        return;
      }
      if (!image) {
        this.paused = true;
        this.ended = true;
        this.onchange?.();
        return;
      }
      await this.#sleep(this.#due - performance.now());
      if (gen !== this.#gen) {
        image.close();
        return;
      }
      this.#draw(image);
      this.#due = performance.now() + frameMs(image);
      image.close();
    }
  }
}
