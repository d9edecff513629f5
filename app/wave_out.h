// The wave output: 16-bit stereo PCM in eight buffers of 8,192 bytes, each
// submitted with 10 ms of sound; playback starts, after every open and reset,
// once a start-up reserve of 2, 4 or 6 buffers is queued. Opening, resetting
// and closing the device, and the main loop's submission of each frame.
#pragma once
#include <cstdint>

enum { AUDIO_BUFFERS = 8, AUDIO_BUFFER_VALUES = 4096, AUDIO_NAME_UNITS = 32 };

// The device calls, in one table: the system's wave functions in the product,
// a recording fake in tests. Device ids count from 0; -1 is the system's
// default device. Buffers are numbered 0..7.
struct wave_api {
    int (*device_count)(void);
    bool (*device_name)(int id, char16_t name[AUDIO_NAME_UNITS]);  // at most 31 characters
    bool (*event_create)(void);    // the completion signal: auto-reset, set when a buffer is done
    void (*event_close)(void);
    void (*event_wait)(int ms);    // waits for the signal at most ms
    bool (*open)(int id, int rate);  // PCM, 2 channels, 16 bits, signalling the event
    bool (*prepare)(int buffer, int16_t* data, int bytes);
    void (*unprepare)(int buffer);
    bool (*write)(int buffer, int bytes);  // queue the buffer with that length
    bool (*queued)(int buffer);    // held by the device and not yet done
    void (*reset)(void);           // stop; every queued buffer returns done
    void (*pause)(void);
    void (*restart)(void);
    void (*close)(void);
};

// The table in use; the system's on Windows, none elsewhere until set.
extern const wave_api* wave_out_api;
#ifdef _WIN32
extern const wave_api WAVE_WINMM;
#endif

// The queue, filled by the main loop.
extern bool audio_device_open;  // a device is open
extern int16_t audio_buffers[AUDIO_BUFFERS][AUDIO_BUFFER_VALUES];
extern int audio_index;      // the buffer being filled
extern int audio_fill;       // values already in it
extern int audio_chunk;      // values per submitted buffer (10 ms of stereo)
extern int audio_prefill;    // buffers submitted since the last reset, until playback starts
extern bool audio_priming;   // the reserve is queued and the device was restarted
extern bool audio_fault;     // no more audio until the device is opened again

// A buffer that stays queued this long is taken as stuck: the device is
// gone or its restart failed.
enum { AUDIO_STUCK_MS = 250 };

// The shown warning when no output device could be opened.
extern const char16_t AUDIO_NO_DEVICE_NOTICE[];

// Values per submitted buffer: the rate / 50 rounded down to even.
int audio_chunk_for(int rate);

// Buffers queued before playback starts, by the latency setting.
int audio_reserve(int latency);

// Opens the device named by cfg.audio_device_name (the default device when
// no device bears the name) at cfg.sample_rate, prepares the buffers and
// leaves it paused with the counters cleared. False when no device could be
// opened: the caller shows AUDIO_NO_DEVICE_NOTICE and the program runs
// silent. A failed buffer preparation closes the device without a notice.
bool audio_open();

// Stops and releases the device; nothing when none is open.
void audio_close();

// Discards everything queued and pauses the device; clears the counters.
void audio_reset();

// Queues int16 values (left and right alternating) at cfg.volume, submitting
// each full buffer and restarting the device once cfg.latency's reserve is
// queued. A failed write, or a buffer still queued after AUDIO_STUCK_MS,
// sets audio_fault and drops the rest.
void audio_submit(const int16_t* values, int count);

// One frame's sound: always takes the machine's samples through take (so its
// queue never backs up), and queues them only while a device is open, no
// fault is set, the sound is not muted and the game is not paused.
void audio_frame(int (*take)(int16_t* out, int capacity), bool paused);
