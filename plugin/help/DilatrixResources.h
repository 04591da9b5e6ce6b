#ifndef DilatrixResources_h
#define DilatrixResources_h

/**
 * The texts the plug-in hands to the host, embedded when the library is
 * built so that nothing is read or computed at run time.
 */
namespace dilatrix
{
/**
 * The server-manager proxy definition, byte for byte the text of
 * plugin/Dilatrix.xml. The returned string is static and never freed.
 */
const char* ProxyDefinitionXML();

/**
 * The compressed help collection (a Qt ".qch" SQLite database) in standard
 * base64 without line breaks. The returned string is static and never freed.
 */
const char* HelpCollectionBase64();
}

#endif
