/*
 * Turns one SDL event at a time into zero or more InputEvents, appended to a list that the service
 * thread feeds to the input layer at its next successful look at the screen. Events that concern
 * the window, the pads' slots or the sound device are acted on at once through display.h, pads.h
 * and audio.h. A pad's removal does both: it frees the slot and appends PAD_GONE.
 */
#include "platform/sdl/events.h"

#include "platform/sdl/audio.h"
#include "platform/sdl/display.h"
#include "platform/sdl/pads.h"

namespace platform::sdl {
namespace {

// Null until someone asks to be told. On a removal it is called after the slot is freed, so
// padName(slot) already gives "" there.
void (*padWatcher)(int slot, bool added) = nullptr;

// Key repeats don't count, or holding Alt+Enter would flip the window back and forth.
bool isAltEnter(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  return key.repeat == 0 && (key.keysym.mod & KMOD_ALT) != 0 &&
         (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER);
}

}  // namespace

void translateEvent(const SDL_Event& event, std::vector<InputEvent>& arrived) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // The key press is still passed on below, so the input layer sees Enter as well.
      if (event.type == SDL_KEYDOWN && isAltEnter(event.key)) toggleFullScreen();
      InputEvent key;
      key.kind = InputEvent::KEY;
      key.key = static_cast<int>(event.key.keysym.scancode);
      key.down = event.type == SDL_KEYDOWN;
      key.repeat = event.key.repeat != 0;
      arrived.push_back(key);
      break;
    }
    case SDL_TEXTINPUT:
      // Only plain ASCII: the program asks for addresses and letters of its menus, nothing else.
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        // The text is UTF-8: "é" comes as the bytes C3 and A9, both above 0x7E, so neither is
        // appended.
        InputEvent typed{InputEvent::TEXT};
        typed.key = static_cast<unsigned char>(*c);
        if (typed.key >= 0x20 && typed.key < 0x7F) arrived.push_back(typed);
      }
      break;
    case SDL_QUIT:
      arrived.push_back(InputEvent{InputEvent::CLOSE});
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        // SDL follows the closing of its last window with SDL_QUIT, so one click may append CLOSE
        // twice.
        case SDL_WINDOWEVENT_CLOSE:
          arrived.push_back(InputEvent{InputEvent::CLOSE});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          arrived.push_back(InputEvent{InputEvent::FOCUS_LOST});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          arrived.push_back(InputEvent{InputEvent::FOCUS_GAINED});
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          needRepaint();
          break;
        default:
          break;
      }
      break;
    // A joystick that only the mappings file makes a game controller is announced as a joystick
    // alone; the mappings for it are handed to SDL when it comes.
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
      // For arrivals "which" is a device index, for all other pad events an instance id. A pad
      // announced both ways is taken once, as padAdded gives -1 for one already open.
      takePad(event.type == SDL_JOYDEVICEADDED ? event.jdevice.which : event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      const int slot = padRemoved(event.cdevice.which);
      // A pad that never got a slot leaves without a word.
      if (slot < 0) break;
      InputEvent gone{InputEvent::PAD_GONE};
      gone.pad = slot;
      arrived.push_back(gone);
      if (padWatcher != nullptr) padWatcher(slot, false);
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      InputEvent button{InputEvent::PAD_BUTTON};
      button.pad = padSlot(event.cbutton.which);
      button.control = event.cbutton.button;
      button.down = event.type == SDL_CONTROLLERBUTTONDOWN;
      // Pads without a slot give -1 and stay unheard.
      if (button.pad >= 0) arrived.push_back(button);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      InputEvent axis{InputEvent::PAD_AXIS};
      axis.pad = padSlot(event.caxis.which);
      axis.control = event.caxis.axis;
      axis.value = event.caxis.value;
      if (axis.pad >= 0) arrived.push_back(axis);
      break;
    }
    case SDL_AUDIODEVICEREMOVED:
      // The keeper of the sound finds the default device again; the game plays on meanwhile.
      if (event.adevice.iscapture == 0) audioDeviceRemoved(event.adevice.which);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      needRepaint();
      break;
    default:
      // Our wake-up event carries nothing; being woken was its message.
      break;
  }
}

// Also called directly when the display starts, for pads already plugged in.
void takePad(int deviceIndex) {
  const int slot = padAdded(deviceIndex);
  if (slot >= 0 && padWatcher != nullptr) padWatcher(slot, true);
}

// Replaces the earlier watcher; null ends the calls. Pads already in slots are not reported
// afterwards.
void setPadWatcher(void (*watcher)(int slot, bool added)) {
  padWatcher = watcher;
}

}  // namespace platform::sdl
