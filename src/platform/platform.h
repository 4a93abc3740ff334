#pragma once
// Everything the terminal logic may use of the machine it runs on.

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/host_marks.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace kestrel {

struct Platform {
    VideoBios& video;
    Console& console;
    Keyboard& keyboard;
    DosClock& clock;
    Speaker& speaker;
    Dos& dos;
    Cpu& cpu;
    HostMarks& marks;
};

}  // namespace kestrel
