#include "display/direct_video.h"

namespace kestrel {

DirectVideo::DirectVideo(VideoBios& video) : video_(video) {}
void DirectVideo::buildColorEscapes() {}
void DirectVideo::setGeometry(int, int, int, int) {}
void DirectVideo::printAt(int, int, const Text&) {}
void DirectVideo::saveRect(uint8_t*, int, int, int, int) {}
void DirectVideo::restoreRect(const uint8_t*, int, int, int, int) {}
void DirectVideo::fillBackground(int) {}

}  // namespace kestrel
