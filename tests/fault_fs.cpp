// The fault-injecting file layer for tests (see fault_fs.h).
#include "tests/fault_fs.h"

#include <map>

#include "db/test_seams.h"
#include "support/platform.h"

namespace {

// The one live FaultFs, set by its constructor and cleared by its destructor; while it is null
// every operation goes straight to the system's table and nothing is recorded.
FaultFs* g_current = nullptr;
std::map<PlatFile, std::string> g_paths;  // the name each open file was opened by

const PlatFileOps* System() { return Plat_SystemOps(); }

// A file opened outside this layer has no entry and gets an empty path, which only a rule with an
// empty path_part matches.
std::string PathOf(PlatFile f) {
  auto it = g_paths.find(f);
  return it == g_paths.end() ? std::string() : it->second;
}

// Keeps the text after the last slash or backslash, so "Comm/Buff/SndDnl1.buf" gives
// "SndDnl1.buf"; a path with neither comes back whole.
std::string BaseName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Zero means go on to the system; any other value is the rule's error, returned in place of the
// operation.
int32_t Fail(FaultOp op, const std::string& path, bool* short_write) {
  return g_current ? g_current->Check(op, path, short_write) : 0;
}

int32_t Open(const char* path, uint32_t flags, PlatFile* file) {
  bool shrt = false;
  int32_t rc = Fail(FAULT_OPEN, path, &shrt);
  if (rc == 0) rc = System()->open(path, flags, file);
  // Only a successful open is remembered, since a failed one leaves no handle to key on.
  if (rc == 0) g_paths[*file] = path;
  // Recorded after the outcome, so injected and system failures both appear in Opens with their
  // rc.
  if (g_current) g_current->Opened({BaseName(path), flags, rc});
  return rc;
}

int32_t Close(PlatFile file) {
  if (g_current && g_current->record_checks) g_current->Step("close " + BaseName(PathOf(file)));
  // Erased before the close, so a handle value the system hands out again does not keep this name.
  g_paths.erase(file);
  return System()->close(file);
}

bool SameFile(PlatFile file, const char* path) {
  if (g_current && g_current->record_checks) g_current->Step("check " + BaseName(path));
  return System()->same_file(file, path);
}

int32_t Write(PlatFile file, const void* data, size_t len, size_t* done) {
  bool shrt = false;
  if (int32_t err = Fail(FAULT_WRITE, PathOf(file), &shrt)) {
    // A short failing write passes the system half the bytes, 7 of 15 for example, and *done
    // reports them, yet the call still returns the injected error; a single byte is never split.
    if (shrt && len > 1) System()->write(file, data, len / 2, done);
    return err;
  }
  return System()->write(file, data, len, done);
}

int32_t Read(PlatFile file, void* buf, size_t len, size_t* got) {
  return System()->read(file, buf, len, got);
}
int32_t SeekEnd(PlatFile file, int64_t* pos) { return System()->seek_end(file, pos); }
int32_t Seek(PlatFile file, int64_t pos) { return System()->seek(file, pos); }

int32_t Truncate(PlatFile file, int64_t len) {
  bool shrt = false;
  if (int32_t err = Fail(FAULT_TRUNCATE, PathOf(file), &shrt)) return err;
  return System()->truncate(file, len);
}

int32_t DataSync(PlatFile file) {
  bool shrt = false;
  std::string path = PathOf(file);
  if (int32_t err = Fail(FAULT_SYNC, path, &shrt)) return err;
  int32_t rc = System()->data_sync(file);
  // Only a sync that succeeded is a durable step; an injected failure has already returned and
  // records nothing.
  if (rc == 0 && g_current) {
    g_current->Step("sync " + BaseName(path));
    if (g_current->after_sync) g_current->after_sync(path);
  }
  return rc;
}

int32_t Rename(const char* from, const char* to) {
  bool shrt = false;
  if (int32_t err = Fail(FAULT_RENAME, from, &shrt)) return err;
  return System()->rename(from, to);
}

int32_t Remove(const char* path) { return System()->remove(path); }
// Recorded whatever the system answers: the program asks for it and goes on
// either way, and a system may have nothing to do for it.
int32_t SyncDir(const char* dir) {
  if (g_current) g_current->Step("syncdir " + BaseName(dir));
  return System()->sync_dir(dir);
}

// The entries fill the fields of PlatFileOps in their declared order.
const PlatFileOps kFaultOps = {Open,     Close,    Write,  Read,   SeekEnd, Seek,
                               Truncate, DataSync, Rename, Remove, SyncDir, SameFile};

// Installed as the database's commit hook, so commits land in Steps between the syncs in the order
// they happened.
void Committed() {
  if (g_current) g_current->Step("commit");
}

}  // namespace

FaultFs::FaultFs() {
  g_current = this;
  Plat_SetOps(&kFaultOps);
  Db_SetCommitHook(Committed);
}

FaultFs::~FaultFs() {
  Plat_SetOps(nullptr);
  Db_SetCommitHook(nullptr);
  g_current = nullptr;
}

FaultFs* FaultFs::Current() { return g_current; }

std::vector<uint32_t> FaultFs::OpenFlags(const std::string& name) const {
  std::vector<uint32_t> flags;
  for (const FaultOpen& o : opens_)
    if (o.name == name) flags.push_back(o.flags);
  return flags;
}

void FaultFs::FailNth(FaultOp op, int nth, int32_t err, const std::string& path_part,
                      bool short_write) {
  rules_.push_back({op, nth, err, path_part, short_write, 0});
}

void FaultFs::FailAll(FaultOp op, int32_t err, const std::string& path_part) {
  rules_.push_back({op, 0, err, path_part, false, 0});
}

int32_t FaultFs::Check(FaultOp op, const std::string& path, bool* short_write) {
  // Counted before any rule is looked at, so Count includes operations that were made to fail.
  ++counts_[op];
  if (before) before(op, path);
  for (Rule& r : rules_) {
    // The first rule that fires ends the loop, so later rules do not count that operation: with
    // two FailNth(FAULT_OPEN, 1) rules, the first fails open 1 and the second then takes open 2 as
    // its first.
    if (r.op != op || path.find(r.path_part) == std::string::npos) continue;
    ++r.seen;
    if (r.nth == 0 || r.seen == r.nth) {
      *short_write = r.short_write;
      return r.err;
    }
  }
  return 0;
}
