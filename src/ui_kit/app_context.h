// The application-wide objects handed to every page: the note store and the
// services over it (settings, account, AI assistant, sync), the note page
// controller and its change loop, the router, the toast and dialog services
// and the theme. The shell owns them; pages only observe.
#pragma once

class NoteMachine;
class Settings;
class Account;
class Assistant;
class SyncService;
class EditorMachine;
class ChangeLoop;
class TextAutosave;
class Router;
class ToastService;
class DialogService;
class ThemeHolder;

struct AppContext {
  NoteMachine *noteMachine = nullptr;
  EditorMachine *editorMachine = nullptr;
  Router *router = nullptr;
  ToastService *toast = nullptr;
  DialogService *dialogs = nullptr;
  ThemeHolder *theme = nullptr;
  // The open note's change loop; the home window's right column starts it.
  ChangeLoop *changeLoop = nullptr;
  // Saves of the open note's text and title (one pending save per note).
  TextAutosave *textAutosave = nullptr;
  // The services beside the store (NoteServices::settings(), account(), assistant(), sync()).
  Settings *settings = nullptr;
  Account *account = nullptr;
  Assistant *assistant = nullptr;
  SyncService *sync = nullptr;
};
