// The page's sound output: plays the 44,100 Hz stereo frames the intro hands over, in order, and
// silence where none is queued yet.
class IntroSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];   // Float32Array chunks, left and right interleaved
    this.offset = 0;   // samples of queue[0] already played
    this.queued = 0;   // frames waiting
    this.port.onmessage = (e) => {
      this.queue.push(e.data);
      this.queued += e.data.length / 2;
      // More than half a second waiting (after a stall): the oldest goes, to keep the sound in step.
      while (this.queued > sampleRate / 2 && this.queue.length > 1) {
        const dropped = this.queue.shift();
        this.queued -= (dropped.length - this.offset) / 2;
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; ++i) {
      const chunk = this.queue[0];
      if (!chunk) {
        left[i] = 0;
        right[i] = 0;
        continue;
      }
      left[i] = chunk[this.offset];
      right[i] = chunk[this.offset + 1];
      this.offset += 2;
      this.queued -= 1;
      if (this.offset >= chunk.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    return true;
  }
}
registerProcessor('intro-sound', IntroSound);
