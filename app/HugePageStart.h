#pragma once

// Software OpenGL keeps textures in the process's own memory and clears it page
// by page as it makes their storage; glibc gives that memory transparent huge
// pages when the tunable glibc.malloc.hugetlb=1 is set, which it reads only
// when a program starts. So the viewer, started without tunables where OpenGL
// will be software, executes itself once more with that tunable added (same
// program, arguments and environment otherwise), and the second start takes the
// tunable out of the environment again, so that the programs it runs (ffmpeg)
// inherit the user's. A user's own GLIBC_TUNABLES is left as it is, and a
// failed exec goes on without.
namespace HugePageStart {

// Whether OpenGL will be software, by what can be told before any GL: Mesa told
// to (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER llvmpipe/softpipe), or no graphics
// device (/dev/dri/renderD*).
bool softwareGLLikely();

// Called first in main(): returns only when no exec happened (or it failed).
void reexecIfUseful(char** argv);

} // namespace HugePageStart
