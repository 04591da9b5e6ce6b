// Symbol visibility of the client-server binding functions. The project is
// built with hidden visibility by default; these functions are part of the warp
// plug-in's exported interface, which the host looks up by name.

#ifndef DilatrixWarpBindingExport_h
#define DilatrixWarpBindingExport_h

#define DILATRIXWARPBINDING_EXPORT __attribute__((visibility("default")))

#endif
