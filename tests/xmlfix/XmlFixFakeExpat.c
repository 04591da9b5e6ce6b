/*
 * A stand-in for a libexpat without reparse deferral, for the interposer
 * test: it makes "parsers" that are only markers and has no
 * XML_SetReparseDeferralEnabled, so anything handing its markers to a real
 * libexpat would crash the test.
 */

#define FAKE_EXPORT __attribute__((visibility("default")))

static char Marker;

FAKE_EXPORT void* XML_ParserCreate(const char* encoding)
{
  (void)encoding;
  return &Marker;
}

FAKE_EXPORT void* XML_ParserCreateNS(const char* encoding, char separator)
{
  (void)encoding;
  (void)separator;
  return &Marker + 1;
}

FAKE_EXPORT void* FakeExpatMarker(void)
{
  return &Marker;
}
