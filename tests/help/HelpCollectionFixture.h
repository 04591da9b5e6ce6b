#ifndef HelpCollectionFixture_h
#define HelpCollectionFixture_h

// Shared by the help tests: the resource the plug-in hands out, decoded the
// way a reader of the format would, and small readers for the pieces of a
// Qt compressed help database.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace helptest
{
/**
 * The plug-in's base64 resource decoded with Qt's strict decoder; empty if
 * the text is not valid padded base64.
 */
QByteArray DecodedCollection();

/**
 * Writes `bytes` to `name` in `dir` and returns the file's path.
 */
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

/**
 * A read-only SQLite connection to a file, closed on destruction.
 */
class Database
{
public:
  explicit Database(const QString& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /** Whether the file opened as an SQLite database with a readable schema. */
  bool IsOpen() const { return this->Handle != nullptr; }

  /**
   * The rows of `sql`, each as its columns joined by "|"; a NULL column
   * reads "<null>", so it can be told from an empty text. A failing
   * statement yields the single row "<error: message>".
   */
  std::vector<std::string> Rows(const std::string& sql) const;

  /** The single blob (or text) column of the single row of `sql`. */
  QByteArray Blob(const std::string& sql) const;

private:
  sqlite3* Handle = nullptr;
};

/**
 * The stored data of the file named `fileName` in the database, inflated
 * (see InflateFileData); `ok` as there, false too if there is no such file.
 */
QByteArray StoredPage(const Database& database, const std::string& fileName, bool& ok);

/**
 * Qt's compressed file data: a 4-byte big-endian count of the uncompressed
 * bytes and a zlib stream of them, inflated with zlib itself. Sets `ok` to
 * whether the stream inflated to exactly the count it announces.
 */
QByteArray InflateFileData(const QByteArray& data, bool& ok);

/**
 * One entry of a serialised table of contents.
 */
struct ContentsEntry
{
  std::int32_t Depth;
  std::string Link;
  std::string Title;
};

/**
 * The entries of a contents blob: each a 32-bit big-endian depth and two
 * strings, each a 32-bit big-endian byte count and UTF-16 big-endian
 * characters. Sets `ok` to whether the blob parsed to its very end.
 */
std::vector<ContentsEntry> ParseContents(const QByteArray& blob, bool& ok);
}

#endif
