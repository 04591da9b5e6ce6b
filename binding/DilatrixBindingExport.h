// Symbol visibility of the client-server binding functions. The project is
// built with hidden visibility by default; these functions are part of the
// plug-in's exported interface, which the host looks up by name.

#ifndef DilatrixBindingExport_h
#define DilatrixBindingExport_h

#define DILATRIXBINDING_EXPORT __attribute__((visibility("default")))

#endif
