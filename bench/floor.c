// SPDX-License-Identifier: MIT
/* korvel-floor: the least a Maildir store's programs must do, for their
 * figures to be measured against.
 *
 *   korvel-floor names ROOT N [FOLDER]
 *                                    for each of N users (ROOT/user%06d/
 *                                    Maildir, the bench's stores), opens
 *                                    the Maildir and its folders and
 *                                    reads the names of every folder's
 *                                    cur/ and new/, nothing more: openat
 *                                    from a descriptor, getdents64 into
 *                                    one 64 KB buffer; with
 *                                    FOLDER (".Sent"), only that folder's,
 *                                    each file's time read as an age
 *                                    needs it
 *   korvel-floor deliver MAILDIR N SIZE
 *                                    N messages of SIZE bytes into the
 *                                    Maildir: each written into tmp/,
 *                                    synced, linked into new/, the
 *                                    temporary name removed and new/
 *                                    synced
 *   korvel-floor crypt SECRET-FILE N
 *                                    N checks of a password against the
 *                                    crypt(3) hash in SECRET-FILE, as each
 *                                    store program makes one a start
 *
 * Prints the number of names read, messages written or checks made. */
#define _GNU_SOURCE
#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int with_times;

/* A buffer for the Maildir, one for the directory being read in it: what
 * a walk needs, read in 64 KB calls. */
static char outer[65536] __attribute__((aligned(8)));
static char inner[65536] __attribute__((aligned(8)));

struct record {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

/* Calls `each` for every entry of the open directory `fd` but "." and "..",
 * with the entry's name and type; returns the sum of what it returns. */
static long Entries(int fd, char* buffer, long (*each)(int fd, const struct record* entry)) {
  long count = 0;
  for (;;) {
    ssize_t got = getdents64(fd, buffer, sizeof outer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const struct record* entry = (const struct record*)(buffer + at);
      at += entry->reclen;
      if (strcmp(entry->name, ".") == 0 || strcmp(entry->name, "..") == 0) continue;
      count += each(fd, entry);
    }
  }
  return count;
}

static long Message(int fd, const struct record* entry) {
  if (entry->name[0] == '.') return 0;
  struct stat info;
  if (with_times && fstatat(fd, entry->name, &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return 1;
}

static long Names(int at, const char* name) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  long count = Entries(fd, inner, Message);
  close(fd);
  return count;
}

static long Folder(int at) { return Names(at, "cur") + Names(at, "new"); }

static long Subfolder(int maildir, const struct record* entry) {
  if (entry->name[0] != '.' || entry->type != DT_DIR) return 0;
  int folder = openat(maildir, entry->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  long count = Folder(folder);
  close(folder);
  return count;
}

static int NamesFloor(const char* root, long users, const char* only) {
  int base = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return perror(root), 1;
  long count = 0;
  for (long i = 0; i < users; ++i) {
    char path[64];
    snprintf(path, sizeof path, "user%06ld/Maildir", i);
    int maildir = openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (maildir < 0) continue;
    if (only != NULL) {
      int folder = openat(maildir, only, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) count += Folder(folder), close(folder);
      close(maildir);
      continue;
    }
    count += Folder(maildir) + Entries(maildir, outer, Subfolder);
    close(maildir);
  }
  printf("%ld\n", count);
  return 0;
}

static int DeliverFloor(const char* maildir, long messages, long size) {
  char* text = malloc((size_t)size);
  if (text == NULL) return 1;
  memset(text, 'x', (size_t)size);
  int base = open(maildir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int tmp = openat(base, "tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fresh = openat(base, "new", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0 || tmp < 0 || fresh < 0) return perror(maildir), 1;
  for (long i = 0; i < messages; ++i) {
    char name[64];
    snprintf(name, sizeof name, "floor.%ld.%ld", (long)getpid(), i);
    int fd = openat(tmp, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text, (size_t)size) != size || fsync(fd) != 0 || close(fd) != 0 ||
        linkat(tmp, name, fresh, name, 0) != 0 || unlinkat(tmp, name, 0) != 0 ||
        fsync(fresh) != 0) {
      return perror(name), 1;
    }
  }
  printf("%ld\n", messages);
  free(text);
  return 0;
}

static int CryptFloor(const char* file, long checks) {
  char hash[512] = {0};
  FILE* in = fopen(file, "r");
  if (in == NULL || fgets(hash, sizeof hash, in) == NULL) return perror(file), 1;
  fclose(in);
  hash[strcspn(hash, "\r\n")] = '\0';
  struct crypt_data data;
  for (long i = 0; i < checks; ++i) {
    memset(&data, 0, sizeof data);
    if (crypt_r("BENCH", hash, &data) == NULL) return perror("crypt_r"), 1;
  }
  printf("%ld\n", checks);
  return 0;
}

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "names") == 0) {
    with_times = argc == 5;
    return NamesFloor(argv[2], atol(argv[3]), argc == 5 ? argv[4] : NULL);
  }
  if (argc == 5 && strcmp(argv[1], "deliver") == 0) {
    return DeliverFloor(argv[2], atol(argv[3]), atol(argv[4]));
  }
  if (argc == 4 && strcmp(argv[1], "crypt") == 0) return CryptFloor(argv[2], atol(argv[3]));
  fprintf(stderr,
          "usage: korvel-floor names ROOT N [FOLDER] | deliver MAILDIR N SIZE | crypt FILE N\n");
  return 2;
}
