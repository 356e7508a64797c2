#pragma once
// The program's application object: initialisation, the forms it creates (the
// first is the main window), the message loop, the processing of waiting
// messages, and the standard report of an error that reached it.

#include "win32_api.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "form.h"

namespace installer::win32 {

class Application {
 public:
  // Common controls, COM for the folder dialog, the rich-edit library, the
  // painted controls' window classes.
  void Initialize();

  // Creates a form of class T, stores it in `form` and keeps it until the
  // program ends. The first form created is the main window. An error while
  // creating it is reported like any other.
  template <typename T>
  void CreateForm(T*& form) {
    auto made = std::make_unique<T>();
    form = made.get();
    forms_.push_back(std::move(made));
    // The first form is the main window even when it fails to be made: the
    // program then has no window to run and ends.
    if (!main_) main_ = form;
    try {
      form->Create(main_ != form ? main_->Handle() : nullptr);
    } catch (const std::exception& error) {
      ShowException(error);
    }
  }

  // Shows the main window and handles messages until it is closed.
  void Run();
  // Handles the messages that are waiting, then returns.
  void ProcessMessages();
  // Handles messages until `done` says so or the program is ending.
  template <typename Done>
  void RunModal(Done done) {
    while (!terminated_ && !done()) HandleOne();
  }

  // The standard error report: a box titled with the application's title,
  // the error's text with a full stop added, OK to go on and Abort to end the
  // program.
  void ShowException(const std::exception& error);

  // The executable's name without its extension: no title is set otherwise.
  std::string Title() const;
  Form* MainForm() const { return main_; }
  bool IsForm(HWND hwnd) const;
  std::vector<HWND> FormWindows() const;
  bool Terminated() const { return terminated_; }

 private:
  void HandleOne();
  bool Dispatch(MSG& message);

  std::vector<std::unique_ptr<Form>> forms_;
  Form* main_ = nullptr;
  bool terminated_ = false;
};

// The one application object of the program.
Application& TheApplication();

}  // namespace installer::win32
