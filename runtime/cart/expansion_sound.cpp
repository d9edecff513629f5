// The mixing step of the expansion sound: the level of the loaded board's
// sound unit, in the audio mixer's units, added to the console's channels
// every CPU cycle.
#include "runtime/cart/disk/fds.h"
#include "runtime/cart/sound.h"

double hw_cart_audio_level() {
    switch (hw_cart.mapper) {
    case 5:
        return mmc5_sound_level();
    case 19:
        return n163_sound_level();
    case 24:
    case 26:
        return vrc6_sound_level();
    case 69:
        return s5b_sound_level();
    case 85:
        return vrc7_sound_level();
    case 20:
        return fds_audio_level();
    default:
        return 0.0;
    }
}
