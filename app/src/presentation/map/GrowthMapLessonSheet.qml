import QtQuick
import QtQuick.Controls
import Mingtu

// A lesson's bottom sheet: its coordinates and characters, and the way in (review or enter) or,
// for a locked lesson or one that is not today's, why it cannot be entered yet; "关闭" always
// closes it.
Drawer {
    id: root
    objectName: "growth-map-lesson-sheet"

    property GrowthMapController controller
    property var sheet: ({})
    property int unit: 0
    property int lesson: 0

    function openFor(unit, lesson) {
        root.unit = unit
        root.lesson = lesson
        root.sheet = controller.lessonSheet(unit, lesson)
        open()
    }

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(content.implicitHeight + 48, parent ? parent.height * 0.85 : 600)
    modal: true
    interactive: opened

    background: Rectangle {
        color: AppTheme.palette.surface
        radius: 24
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Column {
        id: content
        Accessible.role: Accessible.Dialog
        Accessible.name: root.sheet.title || "课程"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 14

        MtText {
            objectName: "growth-map-sheet-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.sheet.title || ""
            textStyle: AppTheme.text.headlineMedium
            Accessible.role: Accessible.Heading
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: root.sheet.chars || []
                GrowthMapCharCard {
                    required property var modelData
                    entry: modelData
                }
            }
        }
        MtText {
            objectName: "growth-map-sheet-locked"
            visible: root.sheet.locked === true
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.sheet.lockedText || ""
            textStyle: AppTheme.text.bodyMedium
        }
        MtText {
            objectName: "growth-map-sheet-wait"
            visible: (root.sheet.waitText || "") !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.sheet.waitText || ""
            textStyle: AppTheme.text.bodyMedium
        }
        MtPrimaryButton {
            objectName: "growth-map-sheet-action"
            visible: root.sheet.locked === false && (root.sheet.waitText || "") === ""
            width: parent.width
            label: root.sheet.action || ""
            glyph: root.sheet.actionGlyph || "play"
            enabled: root.sheet.actionEnabled === true
            onClicked: {
                root.close()
                root.controller.openLessonFromSheet(root.unit, root.lesson)
            }
        }
        MtOutlinedButton {
            objectName: "growth-map-sheet-close"
            width: parent.width
            text: "关闭"
            onClicked: root.close()
        }
    }
}
