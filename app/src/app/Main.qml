import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mingtu

// The application window: title, Material style coloured from the theme, and the root view.
// The application opens it at the place it had last; its own size is the default of a first run
// and its minimum the smallest window the pages are laid out for (WindowGeometry keeps both).
ApplicationWindow {
    id: window
    objectName: "main-window"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "明途识字"
    color: AppTheme.theme.scaffoldBackground
    font.family: AppTheme.fontFamily

    Material.theme: Material.Light
    Material.primary: AppTheme.palette.primary
    Material.accent: AppTheme.palette.primary
    Material.background: AppTheme.theme.scaffoldBackground
    Material.foreground: AppTheme.palette.ink

    Behavior on color {
        ColorAnimation { duration: AppTheme.themeChangeDuration }
    }

    DoudouApp {
        anchors.fill: parent
    }

    // The control Tab moves to is scrolled into view.
    MtFocusFollower {
        window: window
    }

    // Ctrl+Q closes the window as its close button does, from any page.
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: window.close()
    }
}
