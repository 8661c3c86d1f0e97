import QtQuick
import Mingtu

// The mascot that keeps the child company: a round body in its type's colour with a soft glow, a
// face showing the mood's expression and two small ears; it bounces and grows a little with the
// mood's motion.
Item {
    id: root
    objectName: "mascot"

    property string mood: "idle"
    property real size: 64
    property string mascotType: "doudou"

    readonly property alias expression: mascot.expression

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "豆豆 " + mascot.expression

    MascotController {
        id: mascot
        mood: root.mood
        mascotType: root.mascotType
    }

    Item {
        id: figure
        width: root.size
        height: root.size
        transform: [
            Scale {
                origin.x: root.size / 2
                origin.y: root.size / 2
                xScale: mascot.scale
                yScale: mascot.scale
            },
            Translate { y: mascot.bounce }
        ]

        // A soft shadow in the body colour: rings fading out over the blur distance.
        Repeater {
            model: 5
            Rectangle {
                required property int index
                readonly property real grow: 2 + index * 2.5
                x: -grow
                y: -grow
                width: root.size + 2 * grow
                height: width
                radius: width / 2
                color: mascot.bodyColor
                opacity: 0.3 * (1 - index / 5) / 3
            }
        }
        Rectangle {
            objectName: "mascot-body"
            anchors.fill: parent
            radius: width / 2
            color: mascot.bodyColor
        }
        Rectangle {
            width: 0.1 * root.size
            height: 0.2 * root.size
            radius: width / 2
            x: 0.3 * root.size - width / 2
            y: -height / 2
            color: "#FFD54F"
        }
        Rectangle {
            width: 0.1 * root.size
            height: 0.2 * root.size
            radius: width / 2
            x: root.size - 0.3 * root.size - width / 2
            y: -height / 2
            color: "#FFD54F"
        }
        Rectangle {
            anchors.centerIn: parent
            width: 0.6 * root.size
            height: width
            radius: width / 2
            color: "#FFCC80"
        }
        Text {
            objectName: "mascot-expression"
            anchors.centerIn: parent
            text: mascot.expression
            font.family: "Noto Color Emoji"
            font.pixelSize: 0.35 * root.size
        }
    }
}
