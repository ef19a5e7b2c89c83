// quorv reads and prints numbers with the decimal point whatever the user's
// locale: runs under a comma-decimal locale give the bytes of runs under C.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

namespace fs = std::filesystem;

// A comma-decimal locale compiled into a folder of its own, so that the
// test needs no locale installed on the machine, only the locale sources.
class comma_locale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/share/i18n/locales/de_DE"))
      GTEST_SKIP() << "no locale sources (Debian package locales)";
    dir_ = fs::temp_directory_path() / ("quorv-locale-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The output of quorv `args` on `input` with only LC_ALL (and LOCPATH) set
  // as given; every other locale variable is cleared.
  static cli_result run_in(const char* lc_all, const char* locpath,
                           const std::vector<std::string>& args, const std::string& input) {
    for (const char* name : {"LANG", "LANGUAGE", "LC_NUMERIC", "LC_CTYPE", "LOCPATH"})
      ::unsetenv(name);
    ::setenv("LC_ALL", lc_all, 1);
    if (locpath != nullptr) ::setenv("LOCPATH", locpath, 1);
    return run_quorv(args, input);
  }

  fs::path dir_;
};

TEST_F(comma_locale, output_is_byte_identical_to_the_c_locale) {
  const std::string locpath = dir_.string();

  // The locale is real: its decimal separator is the comma. Asked of a
  // child, since loading a locale in-process leaves glibc's cache behind.
  const std::string ask = "LOCPATH='" + locpath + "' LC_ALL=de_DE.UTF-8 locale decimal_point";
  std::FILE* answer = ::popen(ask.c_str(), "r");
  ASSERT_NE(answer, nullptr);
  char separator[8] = {};
  const bool got = std::fgets(separator, sizeof separator, answer) != nullptr;
  ::pclose(answer);
  ASSERT_TRUE(got);
  EXPECT_STREQ(separator, ",\n");

  const std::string column = "1.5\n2,5\n-3.25e1\n0x1.8p1\n4.75 x\n6.125\n7\n8.5\n9.0625\n";
  const std::string pairs = "1.5 2.25\n2.5 3,5\n3.75 -1.5\n4.5 0.125\n6 2\n7.25 3.5\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"-a"}, column}, {{"-s"}, column}, {{"-c"}, column}, {{"-i"}, column},
      {{"-w"}, pairs},  {{"-r"}, pairs},  {{"-h"}, ""},     {{"-s"}, "1\n"},
  };
  for (const auto& [args, input] : runs) {
    const cli_result plain = run_in("C", nullptr, args, input);
    const cli_result comma = run_in("de_DE.UTF-8", locpath.c_str(), args, input);
    EXPECT_EQ(comma.out, plain.out) << args[0];
    EXPECT_EQ(comma.err, plain.err) << args[0];
    EXPECT_EQ(comma.status, plain.status) << args[0];
    EXPECT_NE(plain.out + plain.err, "") << args[0];
  }
}

}  // namespace
}  // namespace quorv_test
