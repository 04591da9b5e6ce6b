#ifndef DilatrixFrdReaderResources_h
#define DilatrixFrdReaderResources_h

namespace dilatrix
{
/**
 * The server-manager proxy definition of the reader, byte for byte the
 * text of reader/plugin/DilatrixFrdReader.xml, embedded when the library
 * is built. The returned string is static and never freed.
 */
const char* FrdReaderProxyDefinitionXML();
}

#endif
