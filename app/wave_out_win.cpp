// The wave-output table over the system's multimedia functions.
#include "app/wave_out.h"
#include <windows.h>
#include <mmsystem.h>

// State shared by every table call: the open device, the completion event handed to waveOutOpen,
// and one header per buffer, indexed by the same buffer numbers.
static HWAVEOUT s_out;
static HANDLE s_event;
static WAVEHDR s_headers[AUDIO_BUFFERS];

static int out_device_count() { return int(waveOutGetNumDevs()); }

static bool out_device_name(int id, char16_t name[AUDIO_NAME_UNITS])
{
    WAVEOUTCAPSW caps;
    if (waveOutGetDevCapsW(UINT(id), &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    static_assert(sizeof caps.szPname / sizeof caps.szPname[0] == AUDIO_NAME_UNITS, "device name size");
    for (int i = 0; i < AUDIO_NAME_UNITS; i++)
        name[i] = char16_t(caps.szPname[i]);
    // All 32 units are copied and the last is then forced to 0, so the name always ends inside the
    // array.
    name[AUDIO_NAME_UNITS - 1] = 0;
    return true;
}

static bool out_event_create()
{
    // Auto-reset and initially unset, so each wait consumes one completion signal.
    s_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return s_event != nullptr;
}

static void out_event_close()
{
    if (s_event)
        CloseHandle(s_event);
    s_event = nullptr;
}

static void out_event_wait(int ms) { WaitForSingleObject(s_event, DWORD(ms)); }

static bool out_open(int id, int rate)
{
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = DWORD(rate);
    f.wBitsPerSample = 16;
    // Two channels of two bytes each, so 44100 Hz gives 176,400 bytes a second.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = DWORD(rate) * 4;
    // -1 selects the system's wave mapper, which stands for the default device.
    UINT device = id < 0 ? WAVE_MAPPER : UINT(id);
    return waveOutOpen(&s_out, device, &f, DWORD_PTR(s_event), 0, CALLBACK_EVENT) == MMSYSERR_NOERROR;
}

static bool out_prepare(int i, int16_t* data, int bytes)
{
    // Zeroing clears dwFlags, so a freshly prepared buffer does not read as queued.
    s_headers[i] = WAVEHDR{};
    s_headers[i].lpData = reinterpret_cast<LPSTR>(data);
    s_headers[i].dwBufferLength = DWORD(bytes);
    return waveOutPrepareHeader(s_out, &s_headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

static void out_unprepare(int i) { waveOutUnprepareHeader(s_out, &s_headers[i], sizeof(WAVEHDR)); }

static bool out_write(int i, int bytes)
{
    // The length is set on each write, because only the filled part of the prepared buffer is
    // played.
    s_headers[i].dwBufferLength = DWORD(bytes);
    return waveOutWrite(s_out, &s_headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

static bool out_queued(int i)
{
    // The system sets the flags from its own context.
    DWORD f = *reinterpret_cast<volatile DWORD*>(&s_headers[i].dwFlags);
    // WHDR_DONE is set when playback finishes and also when a reset hands a buffer back, so either
    // one ends a wait.
    return (f & WHDR_INQUEUE) && !(f & WHDR_DONE);
}

static void out_reset() { waveOutReset(s_out); }
static void out_pause() { waveOutPause(s_out); }
static void out_restart() { waveOutRestart(s_out); }

static void out_close()
{
    waveOutClose(s_out);
    s_out = nullptr;
}

const wave_api WAVE_WINMM = {out_device_count, out_device_name, out_event_create, out_event_close,
                             out_event_wait, out_open, out_prepare, out_unprepare, out_write,
                             out_queued, out_reset, out_pause, out_restart, out_close};
