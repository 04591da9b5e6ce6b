// Qt's help engine finds its SQL driver through the application's plug-in
// paths, so the tests run inside a QCoreApplication, as the desktop client's
// help viewer does.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
