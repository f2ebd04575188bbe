#pragma once

#include <sysread/KeptFiles.h>

namespace hwlib {

// The files a hardware item reads on every update stay open between passes;
// its buffers are kept too, so a pass allocates nothing once they have grown.
using FileReader = sysread::KeptFiles;

} // namespace hwlib
