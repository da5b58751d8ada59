// page.js — Tuscabi in a web browser. Appended to emscripten's loader of the module in tuscabi.js, it
// runs in two places:
//
//   the page    checks for WebAssembly, Web Audio and Web Workers (one line says which is missing),
//               loads the module, starts a worker on this same script and shows the title with a
//               loading line. When the worker has sent the soundtrack, the poster frame (drawn by the
//               module), the length, the credit and a word on the sound appear, and one line invites
//               a click or a key press. That gesture
//               plays the piece: full screen where the browser allows it, cursor hidden, the WAV
//               image's samples in one AudioBuffer at the image's own rate (24 kHz, 16-bit, no other
//               encoding), started at a scheduled time of the audio context, a moment ahead. The
//               pictures come on the display's refreshes (requestAnimationFrame): a new one every
//               refreshesPerPicture refreshes (player.hpp: every second one at 60 Hz), each for the
//               sound heard when it will be shown, the refresh after the one it is drawn in: the
//               audio output's timestamp (getOutputTimestamp: the context's time being heard at an
//               instant of the page's clock) carried to that instant. The module draws and shows it
//               by the player's rules (page.hpp). Should the context's time stand still for a second,
//               or the browser have no output timestamps, the pictures follow the page's clock from
//               there (console.debug says so). Escape, leaving full screen, or the end (the sound
//               heard to 72 s) stop the sound, leave full screen and bring the invitation back; the
//               piece plays again.
//   the worker  synthesizes the soundtrack, so that the page stays responsive, and hands the WAV
//               image and its samples, as the module gives them, over.
//
// Query:  ?t=SECONDS  the frame for that time alone, no sound, no text: at 1:1 at the top-left of a
//                     960x540 viewport, letterboxed like the player in any other
//         ?bench      draws every frame of the timeline (t = k/30) twice and reports the median
//                     and worst draw and present times of the second pass
//
// Needs: WebAssembly with SIMD (the renderer's vector lanes); Web Audio and Web Workers to play.
// Cannot: play before a gesture (browsers allow sound only after one), or go full screen where the
// browser refuses (the piece then plays in the window).
//
// The canvas holds the 960x540 frame and is placed, in device pixels, where the player's letterbox
// puts the frame on a screen of the viewport's size; CSS scales it without smoothing. window.tuscabi
// tells a console or a test what the page is doing: state (also body's data-state: loading, ready,
// playing, still, bench, unsupported, failed), the WAV image, its samples, the playing AudioContext,
// the frames shown, the load-to-ready and synthesis times, the ?bench figures, and of the playing
// piece: the context time its sound starts at (startAt), the refresh period measured (refreshMs),
// and for each picture the refresh it was drawn in (the rAF time), its t and the sound heard when
// it is shown (pictures).
(function () {
  'use strict';

  // The piece's numbers, from the module once it is loaded (numbers.cpp): the frame's size, the most
  // pictures a second, the length in seconds.
  let width = 0, height = 0, framesPerSecond = 0, length = 0;
  // s: how far ahead of the context's time the sound is scheduled to start, room for the start itself.
  const startLead = 0.1;
  // ms: the context's time standing still this long means the sound's clock is not usable.
  const stillClock = 1000;
  // ms: an output timestamp further than this from the page's clock is stale (browsers give such
  // pairs while the output starts); the latest fresh one is carried on instead.
  const staleStamp = 100;

  if (typeof document === 'undefined') {
    synthesize();
    return;
  }

  const script = document.currentScript.src;
  const body = document.body, line = document.getElementById('line'), canvas = document.querySelector('canvas');
  const invitation = 'Click or press a key to play.';
  const status = window.tuscabi = {
    state: 'loading', image: null, sound: null, audio: null, frames: 0,
    readyMs: null, synthesisMs: null, bench: null, startAt: null, refreshMs: null, pictures: [],
  };
  const query = new URLSearchParams(location.search);
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const mode = query.has('t') ? still : query.has('bench') ? bench : player;

  const missing = typeof WebAssembly !== 'object' ? 'WebAssembly'
    : mode === player && !AudioContextClass ? 'Web Audio'
      : mode === player && typeof Worker !== 'function' ? 'Web Workers' : null;
  if (missing) {
    enter('unsupported', 'This browser cannot play Tuscabi: it has no ' + missing + '.');
    return;
  }

  let module = null, prepared = null, posterDrawn = false;
  const paint = canvas.getContext('2d');
  // The soundtrack is made while the page loads its own module; the invitation waits for both.
  if (mode === player) {
    makeSoundtrack();
    line.textContent = 'Making the soundtrack\u2026';
  }
  Tuscabi({ show: show }).then(function (loaded) {
    module = loaded;
    width = module._tuscabi_width();
    height = module._tuscabi_height();
    framesPerSecond = module._tuscabi_frames_per_second();
    length = module._tuscabi_length();
    place();
    addEventListener('resize', place);
    mode();
  }, function () {
    enter('unsupported', 'This browser cannot play Tuscabi: its WebAssembly cannot run the piece.');
  });

  function enter(state, text) {
    status.state = state;
    body.dataset.state = state;
    if (text !== undefined) line.textContent = text;
  }

  // Module.show: the frame's RGBA pixels at that address in the module's memory, onto the canvas.
  function show(address) {
    const pixels = new Uint8ClampedArray(module.HEAPU8.buffer, address, width * height * 4);
    paint.putImageData(new ImageData(pixels, width, height), 0, 0);
    status.frames++;
  }

  // The canvas where the letterbox of a screen of the viewport's size puts the frame.
  function place() {
    const ratio = window.devicePixelRatio || 1;
    const at = module._tuscabi_letterbox(Math.round(innerWidth * ratio), Math.round(innerHeight * ratio)) >> 2;
    const [left, top, w, h] = module.HEAPU32.subarray(at, at + 4);
    canvas.style.left = left / ratio + 'px';
    canvas.style.top = top / ratio + 'px';
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
  }

  // ?t=SECONDS: a decimal number, as the capture tool takes it, below the piece's end. Each digit run
  // can only end one way (the fraction needs its point), so a long hostile value is refused in linear time.
  function still() {
    const text = query.get('t');
    const t = /^(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/.test(text) ? Number(text) : NaN;
    if (!(t < length)) {
      enter('failed', '?t= takes the time of a frame in seconds, from 0 to below ' + length + ', as in ?t=30.');
      return;
    }
    enter('still');
    module._tuscabi_still(t);
  }

  // Two passes over the timeline: the first also pays for the module's compilation by the browser's
  // optimising tier and for the frame buffers' allocation; the second is reported, with the first
  // frame of the first pass as the cold start.
  function bench() {
    enter('bench', 'Drawing every frame of the piece twice\u2026');
    // A moment for the line to show before the page is busy.
    setTimeout(function () {
      let draw, present, cold;
      for (let round = 0; round < 2; round++) {
        draw = [];
        present = [];
        for (let k = 0, frames = module._tuscabi_frame_count(framesPerSecond); k < frames; k++) {
          const before = performance.now();
          module._tuscabi_draw(k / framesPerSecond);
          const drawn = performance.now();
          module._tuscabi_present();
          draw.push(drawn - before);
          present.push(performance.now() - drawn);
        }
        if (round === 0) cold = draw[0] + present[0];
      }
      status.bench = { frames: draw.length, draw: summary(draw), present: summary(present), coldFirstFrame: cold };
      const d = status.bench.draw, p = status.bench.present;
      line.textContent = draw.length + ' frames. Draw: median ' + d.median + ' ms, worst ' + d.worst +
        ' ms (t = ' + d.worstAt + ' s). Present: median ' + p.median + ' ms, worst ' + p.worst + ' ms.' +
        ' First frame, cold: ' + cold + ' ms.';
    }, 100);
  }

  function summary(ms) {
    const sorted = ms.slice().sort(function (a, b) { return a - b; });
    const worst = ms.indexOf(sorted[sorted.length - 1]);
    return { median: sorted[sorted.length >> 1], worst: ms[worst], worstAt: worst / framesPerSecond };
  }

  function makeSoundtrack() {
    const worker = new Worker(script);
    worker.onmessage = function (message) {
      worker.terminate();
      const m = message.data;
      if (m.error) {
        enter('failed', 'The soundtrack could not be made: ' + m.error);
        return;
      }
      status.image = new Uint8Array(m.image);
      status.sound = { rate: m.rate, left: m.left, right: m.right };
      status.synthesisMs = m.ms;
      // Filled now, while nothing plays: done in the gesture it would hold up the first pictures. In a
      // task of its own, so that taking the message and filling the buffer do not hold the page at once.
      setTimeout(function () {
        if (typeof AudioBuffer === 'function') {
          try {
            prepared = new AudioBuffer({ numberOfChannels: 2, length: m.left.length, sampleRate: m.rate });
            prepared.getChannelData(0).set(m.left);
            prepared.getChannelData(1).set(m.right);
          } catch (error) {
            prepared = null;
          }
        }
        inviteOnceReady();
      }, 0);
    };
    worker.onerror = function (error) {
      enter('failed', 'The soundtrack could not be made: ' + error.message);
    };
  }

  // The first invitation, over the poster that player() drew as soon as the module came.
  function inviteOnceReady() {
    if (status.state !== 'loading' || !posterDrawn || !status.sound) return;
    status.readyMs = performance.now();
    enter('ready', invitation);
  }

  // The invitation, over the poster frame (index.html names its time).
  function invite() {
    module._tuscabi_still(Number(body.dataset.poster));
    enter('ready', invitation);
  }

  function player() {
    let buffer = null, playing = null;
    // Drawn while the soundtrack is still being made (the canvas shows from the invitation on), in a
    // task apart from the module's start.
    setTimeout(function () {
      module._tuscabi_still(Number(body.dataset.poster));
      posterDrawn = true;
      inviteOnceReady();
    }, 0);

    addEventListener('click', function () {
      if (status.state === 'ready') play();
    });
    addEventListener('keydown', function (key) {
      if (key.key === 'Escape') {
        if (playing) module._tuscabi_end();
      } else if (status.state === 'ready' && !key.repeat && !key.ctrlKey && !key.altKey && !key.metaKey) {
        play();
      }
    });
    for (const change of ['fullscreenchange', 'webkitfullscreenchange'])
      document.addEventListener(change, function () {
        if (!playing) return;
        if (fullScreenElement()) playing.wasFullScreen = true;
        else if (playing.wasFullScreen) module._tuscabi_end();
      });

    function play() {
      const audio = new AudioContextClass();
      if (!buffer) buffer = prepared;
      if (!buffer) {
        const s = status.sound;
        buffer = audio.createBuffer(2, s.left.length, s.rate);
        buffer.getChannelData(0).set(s.left);
        buffer.getChannelData(1).set(s.right);
      }
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      playing = {
        audio: audio, source: source, frame: 0, wasFullScreen: false, startAt: 0,
        refreshes: [], previous: null, last: null, heardTime: null, movedAt: performance.now(), stamp: null,
        onPageClock: false,
      };
      status.audio = audio;
      status.frames = 0;
      status.pictures = [];
      enter('playing');
      goFullScreen();
      audio.resume();
      playing.startAt = status.startAt = audio.currentTime + startLead;
      source.start(playing.startAt);
      module._tuscabi_begin();
      playing.frame = requestAnimationFrame(refresh);
    }

    // Every refresh of the display: a picture when its turn has come, for the instant it is shown.
    function refresh(now) {
      const p = playing;
      p.frame = requestAnimationFrame(refresh);
      // Gaps of a tenth of a second and more are the page held up, not refreshes.
      if (p.previous !== null && now - p.previous < 100) {
        p.refreshes.push(now - p.previous);
        if (p.refreshes.length > 60) p.refreshes.shift();
      }
      p.previous = now;
      const period = status.refreshMs = refreshPeriod(p.refreshes);
      if (p.last !== null && Math.round((now - p.last) / period) < module._tuscabi_refreshes(period)) return;
      p.last = now;
      const shownAt = now + period, heard = heardAt(p, shownAt);  // shown at the next refresh
      const t = module._tuscabi_next(shownAt, heard), over = t < 0;
      status.pictures.push([now, t, heard]);
      if (!over && !p.onPageClock && !module._tuscabi_follows_sound()) {
        p.onPageClock = true;
        console.debug('Tuscabi: the audio output gives no usable time; the pictures follow the page\'s clock.');
      }
      if (over) stop();
    }

    // ms between refreshes: the mean of the recent ones near their median (a refresh the page
    // missed counts twice, so it is left out); 60 Hz until there are ten.
    function refreshPeriod(intervals) {
      if (intervals.length < 10) return 1000 / 60;
      const sorted = intervals.slice().sort(function (a, b) { return a - b; });
      const median = sorted[sorted.length >> 1];
      const near = intervals.filter(function (ms) { return Math.abs(ms - median) < median / 4; });
      return near.reduce(function (a, b) { return a + b; }, 0) / near.length;
    }

    // Seconds of the piece heard at the page's clock reading `at` (ms): negative before the sound
    // starts, NaN when the context's time has stood still for stillClock or cannot be read.
    function heardAt(p, at) {
      if (typeof p.audio.getOutputTimestamp !== 'function') return NaN;
      const stamp = p.audio.getOutputTimestamp(), now = performance.now();
      if (stamp.contextTime !== p.heardTime) {
        p.heardTime = stamp.contextTime;
        p.movedAt = now;
      }
      if (now - p.movedAt > stillClock) return NaN;
      if (stamp.performanceTime > 0 && Math.abs(now - stamp.performanceTime) <= staleStamp) p.stamp = stamp;
      if (!p.stamp) return -1;
      return p.stamp.contextTime + (at - p.stamp.performanceTime) / 1000 - p.startAt;
    }

    function stop() {
      const p = playing;
      playing = null;
      cancelAnimationFrame(p.frame);
      p.source.stop();
      p.audio.close();
      status.audio = null;
      if (fullScreenElement()) {
        const leave = document.exitFullscreen || document.webkitExitFullscreen;
        const left = leave.call(document);
        if (left && left.catch) left.catch(function () {});
      }
      invite();
    }
  }

  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }

  function goFullScreen() {
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request) return;
    const entered = request.call(root);
    if (entered && entered.catch) entered.catch(function () {});
  }

  function synthesize() {
    const began = performance.now();
    Tuscabi().then(function (module) {
      const at = module._tuscabi_soundtrack();
      const image = module.HEAPU8.slice(at, at + module._tuscabi_soundtrack_size());
      const sound = samples(module);
      postMessage({ image: image.buffer, rate: sound.rate, left: sound.left, right: sound.right, ms: performance.now() - began },
        [image.buffer, sound.left.buffer, sound.right.buffer]);
    }).catch(function (error) {
      postMessage({ error: String(error) });
    });
  }

  // The module's samples (16-bit stereo, little-endian), one Float32Array a channel, each sample the
  // 16-bit value / 32768 (exact in a float).
  function samples(module) {
    const at = module._tuscabi_samples(), frames = module._tuscabi_sample_frames();
    const view = new DataView(module.HEAPU8.buffer, at, 4 * frames);
    const left = new Float32Array(frames), right = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
      left[i] = view.getInt16(4 * i, true) / 32768;
      right[i] = view.getInt16(4 * i + 2, true) / 32768;
    }
    return { rate: module._tuscabi_rate(), left: left, right: right };
  }
})();
