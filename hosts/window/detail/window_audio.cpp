/*
 * Opens SDL's sound device, which then pulls its samples from the square wave through FillAudio.
 * The constructor points standard error at /dev/null just while OpenDevice runs, then puts it
 * back. A device number of 0 means silence, and the destructor then has nothing to close.
 */
#include "hosts/window/detail/window_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "hosts/window/detail/window_drivers.h"

namespace {

// SDL's audio callback.
void FillAudio(void* userdata, Uint8* stream, int length) {
  // SDL gives the length in bytes, Fill takes samples: 1024 bytes are 512 samples.
  static_cast<SquareWave*>(userdata)->Fill(reinterpret_cast<int16_t*>(stream),
                                           length / static_cast<int>(sizeof(int16_t)));
}

}  // namespace

WindowAudio::WindowAudio() {
  int kept_error = dup(STDERR_FILENO);
  int null_device = open("/dev/null", O_WRONLY);
  if (kept_error >= 0 && null_device >= 0) dup2(null_device, STDERR_FILENO);
  if (null_device >= 0) close(null_device);
  OpenDevice();
  if (kept_error >= 0) {
    dup2(kept_error, STDERR_FILENO);
    close(kept_error);
  }
}

WindowAudio::~WindowAudio() {
  // Closing ends the callbacks before wave_, which they read, is destroyed.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void WindowAudio::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  if (DriverIsInvisible(SDL_GetCurrentAudioDriver(), "SDL_AUDIODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = SquareWave::SampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  wanted.callback = FillAudio;
  wanted.userdata = &wave_;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // SDL opens a device paused; the callbacks start here.
  SDL_PauseAudioDevice(device_, 0);
}
