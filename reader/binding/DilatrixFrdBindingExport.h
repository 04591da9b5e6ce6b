// Symbol visibility of the client-server binding functions. The project is
// built with hidden visibility by default; these functions are part of the reader
// plug-in's exported interface, which the host looks up by name.

#ifndef DilatrixFrdBindingExport_h
#define DilatrixFrdBindingExport_h

#define DILATRIXFRDBINDING_EXPORT __attribute__((visibility("default")))

#endif
