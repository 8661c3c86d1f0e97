import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Mingtu

// A filled orange button as wide as its parent, with a glyph and the label in heavy type.
// A page without an action for it sets `enabled: false`: the button is then greyed out.
// `busy` replaces the glyph and the label by a small spinner (a page sets it while the button's
// action runs, usually together with `enabled: false`).
T.Button {
    id: control

    property string label
    // An MtGlyph name; empty for none.
    property string glyph: ""
    property bool busy: false

    text: label
    width: parent ? parent.width : implicitWidth
    implicitWidth: Math.max(AppTheme.theme.filledButton.minWidth, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 56
    leftPadding: AppTheme.theme.filledButton.horizontalPadding
    rightPadding: AppTheme.theme.filledButton.horizontalPadding
    focusPolicy: Qt.StrongFocus
    // Return and Enter press a focused button as Space does.
    Keys.onReturnPressed: event => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { control.clicked(); event.accepted = true }
    // A screen reader's press as well.
    Accessible.onPressAction: control.clicked()
    Accessible.name: label

    // A chunky face over a darker lip; pressing pushes the face down onto the lip.
    background: Item {
        implicitHeight: 56

        Rectangle {
            objectName: "primary-button-lip"
            anchors.fill: parent
            radius: AppTheme.theme.filledButton.radius
            color: control.enabled ? AppTheme.palette.deepAccent : Qt.darker(AppTheme.palette.outline, 1.06)
        }
        Rectangle {
            objectName: "primary-button-background"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: control.down ? 3 : 0
            height: parent.height - 4
            radius: AppTheme.theme.filledButton.radius
            color: control.enabled ? AppTheme.palette.primary : AppTheme.palette.outline
            border.width: control.visualFocus ? 2 : 0
            border.color: AppTheme.palette.softPeach
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        BusyIndicator {
            objectName: "primary-button-progress"
            visible: control.busy
            running: control.busy
            anchors.centerIn: parent
            anchors.verticalCenterOffset: control.down ? 1 : -2
            width: 30
            height: 30
            Material.accent: control.enabled ? "white" : AppTheme.palette.primary
        }

        Row {
            id: row
            visible: !control.busy
            anchors.centerIn: parent
            // Centred on the face, which sits above the lip.
            anchors.verticalCenterOffset: control.down ? 1 : -2
            spacing: 8

            MtGlyph {
                visible: control.glyph !== ""
                name: control.glyph
                filled: true
                color: labelText.color
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: labelText
                objectName: "primary-button-label"
                text: control.label
                color: control.enabled ? "white" : AppTheme.palette.mutedText
                font.family: AppTheme.fontFamily
                font.pixelSize: 18
                font.weight: Font.Black
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
