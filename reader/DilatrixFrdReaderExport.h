// Symbol visibility of the reader class. The project is built with hidden
// visibility by default; the class is part of the reader plug-in's
// exported interface.

#ifndef DilatrixFrdReaderExport_h
#define DilatrixFrdReaderExport_h

#define DILATRIXFRDREADER_EXPORT __attribute__((visibility("default")))

#endif
