/*
 * Runs a child program with its standard input and output on two pipes and its standard error
 * appended to a file. The constructor spawns the child, send and readLine exchange newline-ended
 * lines over the parent's pipe ends, and wait closes the input, reaps the child and keeps its
 * status. Bytes read past one line stay in buffer_ for the next call.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

Subprocess::Subprocess(const std::string& program, const std::vector<std::string>& args,
                       const std::string& stderrPath) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers borrow the strings in all, so it must not change until the spawn is done.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent lets go of the child's ends. While it held the write end, readLine would never see
  // the end of the output.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test
}

Subprocess::~Subprocess() {
  if (pid_ > 0 && !waited_) {
    terminate();
    wait();
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void Subprocess::send(const std::string& line) {
  if (in_ < 0) return;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    // A pipe may take only part of the text; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
}

bool Subprocess::readLine(std::string& line) {
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    char chunk[65536];
    const ssize_t n = out_ >= 0 ? read(out_, chunk, sizeof chunk) : 0;
    if (n <= 0) {
      // An unfinished last line still counts: "a\nb" gives a, then b, then false.
      line = buffer_;
      buffer_.clear();
      return !line.empty();
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

int Subprocess::wait() {
  if (waited_) return status_;
  // A child that reads until its input ends would otherwise never finish, and waitpid would block.
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  waited_ = true;
  return status_;
}

void Subprocess::terminate() {
  if (pid_ > 0 && !waited_) kill(pid_, SIGTERM);
}

}  // namespace e2e
