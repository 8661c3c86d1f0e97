import QtQuick
import QtQuick.Templates as T
import Mingtu

// A single-line text input in the theme's input style: filled with the surface colour, rounded,
// a thin outline border that turns into a thicker primary one while focused, an optional leading
// glyph and a label that sits inside while the field is empty and floats onto the top border as
// soon as it has focus or text.
T.TextField {
    id: control

    property string label
    // An MtGlyph name; empty for none.
    property string glyph: ""
    readonly property bool floated: activeFocus || length > 0 || preeditText.length > 0
    readonly property var inputStyle: AppTheme.theme.input

    implicitWidth: 280
    implicitHeight: Math.max(56, contentHeight + topPadding + bottomPadding)
    leftPadding: inputStyle.horizontalPadding + (glyph !== "" ? 34 : 0)
    rightPadding: inputStyle.horizontalPadding
    topPadding: inputStyle.verticalPadding
    bottomPadding: inputStyle.verticalPadding
    verticalAlignment: TextInput.AlignVCenter

    font.family: AppTheme.fontFamily
    font.pixelSize: 16
    color: AppTheme.palette.ink
    selectionColor: Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.28)
    selectedTextColor: AppTheme.palette.ink
    placeholderTextColor: inputStyle.hintColor
    selectByMouse: true
    Accessible.name: label
    // The label once more as the field's description: screen readers announce a password field
    // by its description (Qt's AT-SPI bridge passes no name for one). Qt's text field replaces the
    // description with its placeholder text when assistive technology connects, so the
    // placeholder carries the label too; this template draws no placeholder, so nothing shows.
    Accessible.description: label
    placeholderText: label

    // A field that hides its text (a password) hands assistive technology its dots, never the text.
    MtPasswordGuard {
    }

    cursorDelegate: Rectangle {
        width: 2
        color: AppTheme.palette.primary
        visible: control.activeFocus && control.cursorVisible
    }

    background: Rectangle {
        objectName: control.objectName + "-frame"
        implicitHeight: 56
        radius: control.inputStyle.radius
        color: control.enabled ? control.inputStyle.background : AppTheme.palette.pageBackground
        border.width: control.activeFocus ? control.inputStyle.focusedBorderWidth : control.inputStyle.borderWidth
        border.color: control.activeFocus ? control.inputStyle.focusedBorderColor : control.inputStyle.borderColor

        Behavior on border.color {
            ColorAnimation { duration: 120 }
        }
    }

    MtGlyph {
        visible: control.glyph !== ""
        name: control.glyph
        color: control.activeFocus ? AppTheme.palette.primary : control.inputStyle.iconColor
        width: 22
        height: 22
        x: control.inputStyle.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
    }

    // The label: inside the field while empty, floating onto the border (on a patch of the field's
    // colour that cuts the border) while focused or filled.
    Rectangle {
        id: labelPatch
        visible: control.label !== ""
        x: control.floated ? control.inputStyle.horizontalPadding - 4 : control.leftPadding
        y: control.floated ? -height / 2 : (control.height - height) / 2
        width: labelText.implicitWidth + (control.floated ? 8 : 0)
        height: labelText.implicitHeight
        radius: 4
        color: control.floated ? control.inputStyle.background : "transparent"

        Behavior on x {
            NumberAnimation { duration: 140; easing.type: Easing.OutCubic }
        }
        Behavior on y {
            NumberAnimation { duration: 140; easing.type: Easing.OutCubic }
        }

        Text {
            id: labelText
            objectName: control.objectName + "-label"
            anchors.centerIn: parent
            text: control.label
            font.family: AppTheme.fontFamily
            font.pixelSize: control.floated ? 12 : 16
            font.weight: control.floated ? Font.Medium : Font.Normal
            color: control.activeFocus ? AppTheme.palette.primary : control.inputStyle.labelColor
            Accessible.ignored: true
        }
    }
}
