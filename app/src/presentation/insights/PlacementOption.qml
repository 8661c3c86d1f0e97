import QtQuick
import Mingtu

// One reading to choose in the placement test: a bordered box whose fill, border and text show
// whether it is the selected, the right or the wrongly chosen option, with a mark once confirmed.
MtDrawnButton {
    id: root

    // { index, text, state, mark }: state "right", "wrong", "selected" or "plain".
    property var option: ({})
    readonly property string optionState: option.state || "plain"

    readonly property color fill: optionState === "right" ? "#E6F4EA"
                                : optionState === "wrong" ? "#FDE7E4"
                                : optionState === "selected" ? "#E3F0FD"
                                : "#FFFFFF"
    readonly property color tone: optionState === "right" ? "#2E8B57"
                                : optionState === "wrong" ? "#D64532"
                                : optionState === "selected" ? "#2F7FD8"
                                : AppTheme.palette.ink

    objectName: "placement-option-" + (option.index ?? "")
    implicitHeight: 68
    Accessible.name: option.text || ""
    Accessible.checkable: true
    Accessible.checked: optionState === "selected"
    // What the colours and the mark say once the answer is confirmed.
    Accessible.description: optionState === "right" ? "正确答案" : optionState === "wrong" ? "选错了" : ""

    background: Rectangle {
        objectName: root.objectName + "-box"
        radius: 20
        color: root.fill
        border.width: root.optionState === "plain" ? (root.visualFocus ? 2 : 1.5) : 2.5
        border.color: root.optionState === "plain" ? (root.visualFocus ? AppTheme.palette.primary : "#E4DDD6") : root.tone
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8
            MtGlyph {
                objectName: root.objectName + "-mark"
                visible: (root.option.mark || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                name: root.option.mark || ""
                filled: true
                color: root.tone
                Accessible.ignored: true
            }
            Text {
                objectName: root.objectName + "-text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.availableWidth - 40)
                elide: Text.ElideRight
                text: root.option.text || ""
                color: root.tone
                font.family: AppTheme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
                Behavior on color { ColorAnimation { duration: 200 } }
                Accessible.ignored: true
            }
        }
    }
}
