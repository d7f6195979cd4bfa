// The three standard descriptors, made safe before anything is opened.
#pragma once

namespace vel2lis {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A file
// the program opens later can then never land on one of them and receive
// what is meant for the screen or the keyboard.
void openMissingStandardDescriptors() noexcept;

}  // namespace vel2lis
