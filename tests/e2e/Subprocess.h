#pragma once
// A program run by a test: arguments, standard input and output through pipes, standard error to a file.

#include <string>
#include <vector>

namespace e2e {

class Subprocess {
 public:
  Subprocess(const std::string& program, const std::vector<std::string>& args, const std::string& stderrPath);
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes one line to its standard input.
  void send(const std::string& line);
  // Reads one line of its standard output (without the line end); false at the end of the output.
  bool readLine(std::string& line);
  // Closes its input and waits for it to end; the exit status, or -1 when it did not exit normally.
  int wait();
  void terminate();

 private:
  int pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  bool waited_ = false;
  int status_ = -1;
};

}  // namespace e2e
