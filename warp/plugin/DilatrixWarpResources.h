#ifndef DilatrixWarpResources_h
#define DilatrixWarpResources_h

namespace dilatrix
{
/**
 * The server-manager proxy definition of the warp filter, byte for byte
 * the text of warp/plugin/DilatrixWarp.xml, embedded when the library is
 * built. The returned string is static and never freed.
 */
const char* WarpProxyDefinitionXML();
}

#endif
