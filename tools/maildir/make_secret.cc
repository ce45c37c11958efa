// korvel-maildir-secret: makes the secret a Maildir store checks the
// post-office password against (secret.h).
//   korvel-maildir-secret FILE
// reads the password, the first line of standard input, and writes the
// secret into FILE, made (or replaced) with mode 0600; the password is
// never written anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/secret.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: korvel-maildir-secret FILE   (the password on standard input)\n");
    return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::fprintf(stderr, "korvel-maildir-secret: no password on standard input\n");
    return 1;
  }
  char salt[16];
  int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  bool salted = random >= 0 && read(random, salt, sizeof salt) == static_cast<ssize_t>(sizeof salt);
  if (random >= 0) close(random);
  if (!salted) {
    std::fprintf(stderr, "korvel-maildir-secret: no random bytes for the salt\n");
    return 1;
  }
  std::string line = korvel::tools::MakeSecret(password, std::string(salt, sizeof salt)) + "\n";
  std::string temporary = std::string(argv[1]) + ".new";
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 &&
                 write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                 fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
