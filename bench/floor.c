// SPDX-License-Identifier: MIT
/* korvel-floor: the least a Maildir store's programs must do, for their
 * figures to be measured against.
 *
 *   korvel-floor names ROOT N [FOLDER]
 *                                    for each of N users (ROOT/user%06d/
 *                                    Maildir, the bench's stores), opens
 *                                    the Maildir and its folders and
 *                                    reads the names of every folder's
 *                                    cur/ and new/, nothing more; with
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

static long Names(int at, const char* name) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    close(fd);
    return 0;
  }
  long count = 0;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    struct stat info;
    if (with_times && fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ++count;
  }
  closedir(dir);
  return count;
}

static long Folder(int at) { return Names(at, "cur") + Names(at, "new"); }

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
    count += Folder(maildir);
    DIR* dir = fdopendir(dup(maildir));
    struct dirent* entry;
    while (dir != NULL && (entry = readdir(dir)) != NULL) {
      if (entry->d_name[0] != '.' || strcmp(entry->d_name, ".") == 0 ||
          strcmp(entry->d_name, "..") == 0 || entry->d_type != DT_DIR) {
        continue;
      }
      int folder = openat(maildir, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) continue;
      count += Folder(folder);
      close(folder);
    }
    if (dir != NULL) closedir(dir);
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
