// A back end whose every call is bounded (support/watch.h): it passes each
// call on to the back end it wraps, between Watch_Enter and Watch_Leave,
// naming the statement (or the session step) the call is for.
#include "db/backend/backend.h"
#include "support/watch.h"

namespace {

// Owns the wrapped back end and deletes it with itself. Each bounded call opens with Watch_Enter
// and is closed by Watch_Leave, directly or through Done; Release and the const queries pass
// straight through, unbounded.
class WatchedBackend final : public DbBackend {
 public:
  explicit WatchedBackend(DbBackend* inner) : inner_(inner) {}
  // Deleting the wrapped back end is bounded under the same name as Disconnect, so its teardown is
  // held to the same watch.
  ~WatchedBackend() override {
    Watch_Enter("disconnect");
    delete inner_;
    Watch_Leave();
  }

  int32_t Connect(const char* target, const char* user, const char* password) override {
    Watch_Enter("connect");
    // Done runs only after the inner call has returned, so its Watch_Leave closes the watch and
    // decides whether the inner code or SQL_RECEIVE_TIMEOUT is answered.
    return Done(inner_->Connect(target, user, password));
  }
  void Disconnect() override {
    Watch_Enter("disconnect");
    inner_->Disconnect();
    Watch_Leave();
  }
  int32_t Prepare(SqlStmt* st) override {
    Watch_Enter(st->text);
    return Done(inner_->Prepare(st));
  }
  void Release(SqlStmt* st) override { inner_->Release(st); }
  int32_t Execute(SqlStmt* st, const HostVar* in, int nin) override {
    Watch_Enter(st->text);
    return Done(inner_->Execute(st, in, nin));
  }
  int32_t SelectInto(SqlStmt* st, const HostVar* in, int nin, const HostVar* out,
                     int nout) override {
    Watch_Enter(st->text);
    return Done(inner_->SelectInto(st, in, nin, out, nout));
  }
  int32_t Open(SqlStmt* st, const HostVar* in, int nin) override {
    Watch_Enter(st->text);
    return Done(inner_->Open(st, in, nin));
  }
  int32_t Fetch(SqlStmt* st, const HostVar* out, int nout) override {
    Watch_Enter(st->text);
    return Done(inner_->Fetch(st, out, nout));
  }
  int32_t Close(SqlStmt* st) override {
    Watch_Enter(st->text);
    return Done(inner_->Close(st));
  }
  int32_t Commit() override {
    Watch_Enter("commit");
    return Done(inner_->Commit());
  }
  int32_t Begin() override {
    Watch_Enter("begin");
    return Done(inner_->Begin());
  }
  int32_t Rollback() override {
    Watch_Enter("rollback");
    return Done(inner_->Rollback());
  }
  void SetLockWait(int32_t ms) override {
    Watch_Enter("lock wait");
    inner_->SetLockWait(ms);
    Watch_Leave();
  }
  bool UndoesFailedStatement() const override { return inner_->UndoesFailedStatement(); }
  bool Remote() const override { return inner_->Remote(); }
  const char* LastError() const override { return inner_->LastError(); }
  int32_t ExecuteBatch(SqlStmt* const* sts, const HostVar* in, const int* nin, int n,
                       int32_t* codes) override {
    // A batch is named after its first statement; with n 0 or less sts[0] is not read and the name
    // is "batch".
    Watch_Enter(n > 0 ? sts[0]->text : "batch");
    return Done(inner_->ExecuteBatch(sts, in, nin, n, codes));
  }
  bool BatchesChanges() const override { return inner_->BatchesChanges(); }
  const char* TextNote() const override { return inner_->TextNote(); }
  int32_t RefreshStatistics(const char* table, const char* column) override {
    Watch_Enter("statistics");
    // Unlike the calls through Done, the inner code is returned as it is, whatever Watch_Leave
    // answers.
    const int32_t rc = inner_->RefreshStatistics(table, column);
    Watch_Leave();
    return rc;
  }

 private:
  // A call that was taken over (a handler that returned: tests) answers
  // that the server did not answer.
  static int32_t Done(int32_t rc) { return Watch_Leave() ? rc : SQL_RECEIVE_TIMEOUT; }

  DbBackend* inner_;
};

}  // namespace

// A null back end stays null, and Db_ConnectWith then answers SQL_NO_SUCH_DATABASE; otherwise the
// caller owns the wrapper, and deleting it deletes the wrapped back end.
DbBackend* WatchedBackend_Wrap(DbBackend* inner) {
  return inner ? new WatchedBackend(inner) : nullptr;
}
