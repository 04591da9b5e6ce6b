/*
 * Turns the embedded help resource into things a test can compare. The base64 text is decoded to
 * bytes, the bytes are written to a temporary file, and that file is opened read-only through
 * SQLite. Queries then return either rows flattened to text or one raw blob, and the blobs are
 * unpacked by the zlib and contents readers. Failures come back as empty values, an error row or a
 * false flag, so the calling test has to check them.
 */
#include "HelpCollectionFixture.h"

#include "DilatrixResources.h"

#include <QFile>

#include <zlib.h>

namespace helptest
{
QByteArray DecodedCollection()
{
  const QByteArray text(dilatrix::HelpCollectionBase64());
  const QByteArray::FromBase64Result decoded =
    QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // The result converts to false when decoding stopped at an invalid character. A caller sees the
  // same empty array for that and for an empty resource.
  return decoded ? decoded.decoded : QByteArray();
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
  const QString path = dir.filePath(name);
  QFile file(path);
  // The file is written only if opening succeeded, and a short write counts as failure. QFile
  // closes on return, so the bytes are flushed before a caller opens the path.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
    file.write(bytes) != bytes.size())
  {
    return QString();
  }
  return path;
}

Database::Database(const QString& path)
{
  const QByteArray name = path.toLocal8Bit();
  if (sqlite3_open_v2(name.constData(), &this->Handle, SQLITE_OPEN_READONLY, nullptr) !=
    SQLITE_OK)
  {
    // SQLite can hand out a handle even when opening fails, and it still has to be closed.
    // Resetting it to null is what makes IsOpen report false.
    sqlite3_close(this->Handle);
    this->Handle = nullptr;
    return;
  }
  // Opening is lazy; reading the schema is what proves the file is a database.
  if (sqlite3_exec(this->Handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
        nullptr) != SQLITE_OK)
  {
    sqlite3_close(this->Handle);
    this->Handle = nullptr;
  }
}

Database::~Database()
{
  // Closing a null handle does nothing. Rows and Blob finalize their statements before returning,
  // so none is left to keep the connection busy.
  sqlite3_close(this->Handle);
}

std::vector<std::string> Database::Rows(const std::string& sql) const
{
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(this->Handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
  {
    return { std::string("<error: ") + sqlite3_errmsg(this->Handle) + ">" };
  }
  while (sqlite3_step(statement) == SQLITE_ROW)
  {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
    {
      if (c > 0)
      {
        row += "|";
      }
      // The type is asked before the text, because reading a column as text may convert it and
      // leave its type undefined.
      if (sqlite3_column_type(statement, c) == SQLITE_NULL)
      {
        row += "<null>";
      }
      else
      {
        const unsigned char* text = sqlite3_column_text(statement, c);
        // The byte count is read after the text conversion, so it measures the converted form. A
        // row of 'a', NULL and 2 comes out as "a|<null>|2".
        row.append(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, c));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

QByteArray Database::Blob(const std::string& sql) const
{
  QByteArray blob;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(this->Handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
  {
    return blob;
  }
  if (sqlite3_step(statement) == SQLITE_ROW)
  {
    const void* data = sqlite3_column_blob(statement, 0);
    // The column's memory belongs to the statement and ends with it, so the bytes are copied
    // before finalizing. A failed query, no row, NULL and an empty blob all give an empty array.
    blob = QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(statement, 0));
  }
  sqlite3_finalize(statement);
  return blob;
}

QByteArray InflateFileData(const QByteArray& data, bool& ok)
{
  ok = false;
  if (data.size() < 4)
  {
    return QByteArray();
  }
  // Going through unsigned char stops bytes from 0x80 upwards from being sign-extended where char
  // is signed.
  const auto byte = [&data](int i) { return static_cast<uLong>(static_cast<unsigned char>(data[i])); };
  const uLong announced = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  // One spare byte: a stream longer than announced must not fit silently.
  QByteArray out(static_cast<int>(announced + 1), '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out. A stream one
  // byte too long fills the spare byte and fails the comparison with announced; a longer one makes
  // uncompress fail.
  uLongf length = announced + 1;
  const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
    reinterpret_cast<const Bytef*>(data.constData() + 4), static_cast<uLong>(data.size() - 4));
  ok = result == Z_OK && length == announced;
  out.resize(static_cast<int>(length));
  return out;
}

QByteArray StoredPage(const Database& database, const std::string& fileName, bool& ok)
{
  ok = false;
  // File names are the plug-in's own constants; no quoting needed.
  const QByteArray data = database.Blob("SELECT d.Data FROM FileNameTable n JOIN FileDataTable d "
                                        "ON n.FileId = d.Id WHERE n.Name = '" +
    fileName + "'");
  return data.isEmpty() ? QByteArray() : InflateFileData(data, ok);
}

namespace
{
bool ReadInt32(const QByteArray& blob, int& at, std::int32_t& value)
{
  // The position moves only after a full read, so a failed call leaves it where it was.
  if (at + 4 > blob.size())
  {
    return false;
  }
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
  {
    v = (v << 8) | static_cast<unsigned char>(blob[at + i]);
  }
  at += 4;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool ReadString(const QByteArray& blob, int& at, std::string& value)
{
  std::int32_t bytes = 0;
  // ReadInt32 has already moved past the count, so the bound is checked from the first character.
  // UTF-16 units take two bytes, which rules out odd counts. A count of 4 followed by 00 44 00 69
  // reads as "Di".
  if (!ReadInt32(blob, at, bytes) || bytes < 0 || bytes % 2 != 0 || at + bytes > blob.size())
  {
    return false;
  }
  QString text;
  for (int i = 0; i < bytes; i += 2)
  {
    const ushort unit = static_cast<ushort>(
      (static_cast<unsigned char>(blob[at + i]) << 8) | static_cast<unsigned char>(blob[at + i + 1]));
    text.append(QChar(unit));
  }
  at += bytes;
  value = text.toStdString();
  return true;
}
}

std::vector<ContentsEntry> ParseContents(const QByteArray& blob, bool& ok)
{
  std::vector<ContentsEntry> entries;
  int at = 0;
  ok = true;
  while (at < blob.size())
  {
    ContentsEntry entry;
    // Short-circuit evaluation keeps the reads in stored order and stops at the first failure.
    // Entries completed before that stay in the result, and an empty blob is a success with no
    // entries.
    if (!ReadInt32(blob, at, entry.Depth) || !ReadString(blob, at, entry.Link) ||
      !ReadString(blob, at, entry.Title))
    {
      ok = false;
      break;
    }
    entries.push_back(entry);
  }
  return entries;
}
}
