// Symbol visibility of the filter class. The library is built with hidden
// visibility by default; the filter class is part of the plug-in's
// exported interface.

#ifndef DilatrixFilterExport_h
#define DilatrixFilterExport_h

#define DILATRIXFILTER_EXPORT __attribute__((visibility("default")))

#endif
