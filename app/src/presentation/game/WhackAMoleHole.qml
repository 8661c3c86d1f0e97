import QtQuick
import Mingtu

// One hole of the whack-a-mole field, and its one tap target: a rounded box with the hole's mouth
// near its bottom and, when the hole holds a character, a round mole that rises out of the mouth
// while it is up and sinks back below the mouth's edge otherwise. A tapped mole turns green or red
// and shrinks away, and a check or a cross shows in the hole until the next wave.
MtDrawnButton {
    id: root

    required property int index
    // The controller's entry for this hole: { character, visible, hit, correct, label }.
    property var hole: ({})

    readonly property bool hasMole: (hole.character ?? "") !== ""
    readonly property bool up: hasMole && hole.visible === true && hole.hit !== true
    readonly property bool tapped: hole.hit === true
    readonly property bool wasRight: hole.correct === true
    // The mole's rising, sinking, shrinking or change of colour is still under way.
    readonly property bool moving: rise.running || shrink.running || tint.running
    // The character on the mole: a sinking mole keeps its own, the next wave's shows as it rises.
    property string shownCharacter: ""
    onUpChanged: if (up) shownCharacter = hole.character

    readonly property color rightColour: "#43A047"
    readonly property color wrongColour: AppTheme.theme.colorScheme.error

    objectName: "whack-hole-" + index
    Accessible.name: hole.label ?? "空地鼠洞"
    // What the colour and the mark say once the mole is tapped.
    Accessible.description: tapped ? (wasRight ? "对了" : "不对") : ""

    background: Rectangle {
        radius: 22
        color: Qt.rgba(1, 0.98, 0.92, root.down ? 0.72 : 0.55)
        border.width: root.visualFocus ? 3 : 1.5
        border.color: root.visualFocus ? AppTheme.palette.primary : Qt.rgba(1, 1, 1, 0.8)
    }

    contentItem: Item {
        id: box

        readonly property real mouthY: height * 0.80
        readonly property real moleSize: Math.min(width * 0.62, height * 0.60)

        // The mouth: a dark earth ring around a darker opening.
        Rectangle {
            objectName: root.objectName + "-mouth"
            x: (box.width - width) / 2
            y: box.mouthY - height / 2
            width: Math.min(box.width * 0.82, box.moleSize * 1.35)
            height: Math.max(18, box.height * 0.22)
            radius: height / 2
            color: "#6D4C41"
            Rectangle {
                anchors.fill: parent
                anchors.margins: 5
                radius: height / 2
                color: "#3E2723"
            }
        }

        // The mole is cut off at the mouth's middle line, so it seems to come out of the hole.
        Item {
            objectName: root.objectName + "-clip"
            width: box.width
            height: box.mouthY
            clip: true

            Rectangle {
                id: mole
                objectName: root.objectName + "-mole"
                readonly property real upY: box.mouthY - box.moleSize * 0.94
                readonly property real downY: box.mouthY + 2

                visible: root.shownCharacter !== ""
                x: (box.width - width) / 2
                y: root.up ? upY : downY
                width: box.moleSize
                height: box.moleSize
                radius: width / 2
                color: !root.tapped ? AppTheme.palette.primary : root.wasRight ? root.rightColour : root.wrongColour
                border.width: 3
                border.color: Qt.rgba(1, 1, 1, 0.85)
                scale: root.tapped ? 0.5 : 1.0
                transformOrigin: Item.Bottom

                Behavior on y {
                    // Rising overshoots a little and settles; sinking overshoots out of sight.
                    NumberAnimation { id: rise; duration: 300; easing.type: Easing.OutBack }
                }
                Behavior on scale { NumberAnimation { id: shrink; duration: 300; easing.type: Easing.OutQuad } }
                Behavior on color { ColorAnimation { id: tint; duration: 120 } }

                Text {
                    objectName: root.objectName + "-char"
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: -1
                    text: root.shownCharacter
                    color: "white"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: Math.round(box.moleSize * 0.5)
                    font.weight: Font.Black
                    Accessible.ignored: true
                }
            }
        }

        MtGlyph {
            objectName: root.objectName + "-mark"
            anchors.centerIn: parent
            width: Math.round(box.moleSize * 0.6)
            height: width
            visible: root.tapped
            name: root.wasRight ? "checkCircle" : "cancelCircle"
            filled: true
            color: root.wasRight ? root.rightColour : root.wrongColour
            Accessible.ignored: true
        }
    }
}
