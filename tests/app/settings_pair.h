// Two preferences records and ROM paths that differ in every line of
// config.ini, written in turn by the settings writer and checked by the test
// that kills it.
#pragma once
#include <string>
#include "app/settings.h"

struct settings_version {
    cfg_state record;
    std::wstring rom;
};

// which: 0 or 1.
settings_version settings_pair(int which);
