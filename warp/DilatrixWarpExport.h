// Symbol visibility of the warp filter class. The project is built with
// hidden visibility by default; the class is part of the warp plug-in's
// exported interface.

#ifndef DilatrixWarpExport_h
#define DilatrixWarpExport_h

#define DILATRIXWARP_EXPORT __attribute__((visibility("default")))

#endif
